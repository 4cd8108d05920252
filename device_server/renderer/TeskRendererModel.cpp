#include "device_server/renderer/TeskRendererModel.h"

#include "device_server/models/common/LookupValueModelDescription.h"
#include "device_server/models/common/ProfileName.h"
#include "device_server/models/common/RangeValueModelDescription.h"
#include "device_server/models/common/UacControl.h"
#include "device_server/renderer/RendererDictionary.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/model/values/ValueTypeNames.h"
#include "shared/network/messages/ReceivedText.h"

namespace treeIds = shared::treeIds;

TeskRendererModel::TeskRendererModel (UacLib::UacAudioUnitBase* systemUnit, juce::ValueTree& state,
                                      shared::ValueModelService& valueModels, UacLib::UacStateSynchroniser* synchroniser,
                                      int confirmationWait)
    : unit (systemUnit), service (valueModels), confirmationWaitMs (confirmationWait), node ("Renderers"),
      self (std::make_shared<TeskRendererModel*> (this))
{
    node.setProperty (treeIds::key, 0, nullptr).setProperty (treeIds::name, "Renderers", nullptr);

    if (auto* dictionary = RendererDictionary::getInstanceWithoutCreating())
        for (auto* r : dictionary->getRenderers())
            rendererNames.add (r->getName());

    // The id is the one clients know the renderer choice by; whatever held it before gives way.
    service.removeValueModel (rendererValueModelId);
    rendererValueModel = addLookup (rendererValueModelId, rendererNames);
    state.appendChild (node, nullptr);
    initialiseExtensionUnit();

    rendererChoice = std::make_unique<shared::ParameterModel<int>> (node, rendererValueModel, "ActRndr");
    rendererChoice->onValueChanged = [this] (int index) { selectRenderer (index); };
    selectRenderer (rendererChoice->value);

    if (synchroniser != nullptr && unit != nullptr)
        synchroniser->addHandler ((std::uint8_t) unit->getId(), 1, { activeLayoutSelector },
                                  [weak = std::weak_ptr<TeskRendererModel*> (self)] (UacLib::UacUnitControlId id)
                                  {
                                      if (auto model = weak.lock(); model != nullptr && *model != nullptr)
                                          (*model)->handleDeviceChange (id);
                                  });
}

TeskRendererModel::~TeskRendererModel()
{
    *self = nullptr;

    if (renderer != nullptr)
        renderer->removeListener (this);
}

shared::ValueModelPtr TeskRendererModel::addLookup (int vmId, const juce::StringArray& entries, bool withNone)
{
    LookupValueModelDescription lookup { shared::valueTypeNames::intType, {} };

    // Values in ascending order, as a lookup holds them.
    if (withNone)
        lookup.entries.emplace_back (noLayout, noLayoutName);

    for (int i = 0; i < entries.size(); ++i)
        lookup.entries.emplace_back (i, entries[i]);

    auto description = lookup.toTree();
    description.setProperty ("vmId", vmId, nullptr);
    return service.addValueModel (description);
}

void TeskRendererModel::removeParameter (const juce::String& name, bool withValueModel)
{
    juce::ValueTree found;
    shared::tree::findDescendantWithProperty (node, treeIds::param, treeIds::name, name, found);

    if (! found.isValid())
        return;

    if (withValueModel && found.hasProperty (treeIds::key))
        service.removeValueModel ((int) found[treeIds::key]);

    found.getParent().removeChild (found, nullptr);
}

//==============================================================================
void TeskRendererModel::selectRenderer (int index)
{
    if (index > rendererNames.size())
        return;

    if (renderer != nullptr)
        renderer->removeListener (this);

    renderer = nullptr;

    if (index >= 0 && index < rendererNames.size())
        if (auto* dictionary = RendererDictionary::getInstanceWithoutCreating())
            renderer = dictionary->findByName (rendererNames[index]);

    refreshTargets();
    refreshFormat();
}

void TeskRendererModel::refreshTargets()
{
    target.reset();
    removeParameter ("Trgt", false);
    service.removeValueModel (targetValueModelId);
    targetEntries.clear();

    if (renderer == nullptr)
        return;

    renderer->addListener (this);

    if (! renderer->usesTargets())
        return;

    targetEntries.add (noTarget);
    renderer->getTargets (targetEntries);

    if (renderer->allowsManualAddress())
        targetEntries.add (manualAddress);

    targetValueModel = addLookup (targetValueModelId, targetEntries);

    // A fresh "Trgt" reads "NONE" whatever the link does: a refresh neither makes nor ends a connection.
    target = std::make_unique<shared::ParameterModel<int>> (node, targetValueModel, "Trgt");
    target->onValueChanged = [this] (int index) { onTargetChanged (index); };
}

void TeskRendererModel::onTargetChanged (int index)
{
    if (renderer == nullptr)
        return;

    renderer->disconnect();
    const auto chosen = targetEntries[index];

    customTarget.reset();
    removeParameter ("CustTrgt", true);

    if (renderer->allowsManualAddress() && chosen == manualAddress)
    {
        auto description = RangeValueModelDescription::text (0, 31, {});
        description.displayUnit = juce::String();
        description.valType = shared::valueTypeNames::stringType;

        customTarget = std::make_unique<shared::ParameterModel<juce::String>> (node, service.addValueModel (description.toTree()), "CustTrgt");
        customTarget->onValueChanged = [this] (const juce::String& address)
        {
            // The address typed last is the one the renderer is pointed at.
            if (renderer != nullptr)
                renderer->disconnect();

            connectTo (address);
        };
        return;
    }

    if (index != 0)
        connectTo (chosen);
}

void TeskRendererModel::connectTo (const juce::String& address)
{
    // The answer comes later: "MonFrmt" appears once the renderer reports its layouts.
    if (renderer != nullptr)
        renderer->connect (address);
}

void TeskRendererModel::refreshFormat()
{
    format.reset();
    removeParameter ("MonFrmt", false);
    service.removeValueModel (formatValueModelId);
    formatEntries = 0;
    initialiseExtensionUnit();

    if (renderer == nullptr)
        return;

    juce::StringArray layouts;
    renderer->getAvailableLayouts (layouts);

    if (layouts.isEmpty())
        return;

    // The device holds eight names of a 32-byte field each; the same list is what clients may choose from.
    layouts.removeRange (deviceLayoutChannels, layouts.size());

    for (auto& name : layouts)
        name = ProfileName::cutToField (name);

    formatValueModel = addLookup (formatValueModelId, layouts, true);
    formatEntries = layouts.size();

    if (unit != nullptr)
    {
        for (int i = 0; i < layouts.size(); ++i)
            UacControl (*unit, layoutNameSelector, (std::uint8_t) i).writeBytes (ProfileName::toField (layouts[i]));

        UacControl (*unit, updateFlagSelector, 0).write32 (0);
    }

    format = std::make_unique<shared::ParameterModel<int>> (node, formatValueModel, "MonFrmt");
    showActiveLayout();

    // Nothing goes to the device until the renderer confirms.
    format->onValueChanged = [this] (int index) { askRenderer (index); };
}

void TeskRendererModel::showActiveLayout()
{
    stopTimer();
    requestedIndex.reset();

    if (format == nullptr || renderer == nullptr)
        return;

    // One the device has no name for is none to the device and its clients alike.
    auto index = renderer->getActiveLayoutIndex();

    if (index < 0 || index >= formatEntries)
        index = noLayout;

    format->setValue (index, shared::ParameterModelBase::silent);

    if (unit != nullptr && UacControl (*unit, activeLayoutSelector, 0).write32 (index))
        deviceIndex = index;
}

void TeskRendererModel::askRenderer (int index)
{
    // A layout the device shows may be asked for; whatever the renderer does not confirm goes back.
    if (renderer != nullptr && index >= 0 && index < formatEntries)
        renderer->setActiveLayout (index);

    requestedIndex = index;
    startTimer (confirmationWaitMs);
}

void TeskRendererModel::timerCallback()
{
    showActiveLayout();
}

void TeskRendererModel::initialiseExtensionUnit()
{
    if (unit == nullptr)
        return;

    UacControl (*unit, updateFlagSelector, 0).write32 (1);

    for (int i = 0; i < deviceLayoutChannels; ++i)
        UacControl (*unit, layoutNameSelector, (std::uint8_t) i).writeBytes (ProfileName::toField ({}));

    UacControl (*unit, updateFlagSelector, 0).write32 (1);
}

void TeskRendererModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    if (id.controlSelector != activeLayoutSelector || unit == nullptr || renderer == nullptr)
        return;

    // The device's front panel chose; the renderer's confirmation sets "MonFrmt". A report of what the
    // device already held (the first one, made when the handler is installed) asks nothing.
    const auto index = UacControl (*unit, activeLayoutSelector, (std::uint8_t) id.channel).read32();

    if (! index.has_value() || index == deviceIndex)
        return;

    deviceIndex = *index;
    askRenderer (*index);
}

//==============================================================================
void TeskRendererModel::targetFound (const juce::String&)
{
    refreshTargets();
}

void TeskRendererModel::targetLost (const juce::String&)
{
    refreshTargets();
    refreshFormat();
}

void TeskRendererModel::availableLayoutsChanged (juce::StringArray)
{
    refreshFormat();
}

void TeskRendererModel::activeLayoutChanged (const juce::String&)
{
    // The answer to an earlier request: the latest one is still on its way (or goes back at the wait's end).
    if (requestedIndex.has_value() && renderer != nullptr && renderer->getActiveLayoutIndex() != *requestedIndex)
        return;

    showActiveLayout();
}

void TeskRendererModel::connectFailed (const juce::String& address)
{
    // The parameters keep their values; the missing "MonFrmt" shows the link is down.
    juce::Logger::writeToLog ("Renderer: no connection to " + maronel::network::cleanPeerName (address));
}

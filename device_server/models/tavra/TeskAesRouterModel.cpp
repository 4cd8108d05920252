/*
 * Publishes one source parameter per AES output channel and keeps each in step with the router
 * unit. The constructor registers the source table, builds the channels and attaches the node to
 * the parent last. A client's change goes through the parameter's handler to writeSource, and a
 * device notice goes through handleDeviceChange to the inherited readSource.
 */
#include "device_server/models/tavra/TeskAesRouterModel.h"

#include "device_server/models/common/LookupValueModelDescription.h"
#include "device_server/models/tavra/TeskSpeakerChannels.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

TeskAesRouterModel::TeskAesRouterModel (UacLib::UacAudioUnitBase* routerUnit, juce::ValueTree& parent,
                                        shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser)
    : TeskRouterBase (routerUnit, 0, "AES Router")
{
    const auto sourceModel = createSourceValueModel (service);

    for (int aesChannel = 0; aesChannel < numChannels; ++aesChannel)
    {
        juce::ValueTree channel (shared::treeIds::Channel, { { shared::treeIds::index, aesChannel } });
        auto& source = controls.create<int> (channel, sourceModel, "Src", unitId, sourceSelector, uint8_t (aesChannel));

        // Without a unit no handler is set, which is why writeSource can dereference the unit
        // unchecked. The channel is captured by value because the loop variable is gone when the
        // handler runs.
        if (unit != nullptr)
            source.onValueChanged = [this, aesChannel] (int s) { writeSource (aesChannel, s); };

        router.appendChild (channel, nullptr);
    }

    if (unit != nullptr && synchroniser != nullptr)
        synchroniser->addHandler (unitId, numChannels, { sourceSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); });

    attachTo (parent);
}

shared::ValueModelPtr TeskAesRouterModel::createSourceValueModel (shared::ValueModelService& service)
{
    LookupValueModelDescription sources { shared::valueTypeNames::intType, { { -1, "None" } } };

    // An entry's value is its index in the speaker list, and that number is what the device is
    // sent, so reordering the list changes the routing.
    for (int position = 0; position < (int) TeskSpeakerChannels::all.size(); ++position)
        sources.entries.emplace_back (position, TeskSpeakerChannels::all[(size_t) position].smpteName);

    return service.addValueModel (sources.toTree());
}

void TeskAesRouterModel::writeSource (int aesChannel, int source)
{
    juce::Logger::writeToLog (juce::String::formatted ("AES Routing - Output: %d, DSP Channel %d", aesChannel, source));

    UacControl (*unit, sourceSelector, uint8_t (aesChannel)).write32 (source);
}

void TeskAesRouterModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    // Channels 0 to 15 pass; a notice for channel 16 is dropped.
    if (id.channel < numChannels && id.controlSelector == sourceSelector)
        readSource (id);
}

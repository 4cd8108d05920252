/*
 * Ties three source parameters, one for the monitor and two for the headphones, to one selector of
 * the router unit. The monitor's source number goes to the device unchanged, while a headphone
 * source is translated through a map into two neighbouring device channels, and back from the
 * first of them on reading. The constructor creates the parameters, installs the write handlers,
 * reads the first values and registers for reports, and attaches the finished node to the parent
 * last.
 */
#include "device_server/models/tavra/TeskOutputRouterModel.h"

#include "device_server/models/common/LookupValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

using shared::ParameterModelBase;

// The key is the source number clients use, the value the first device channel of the pair; the
// second is always one higher. No value occurs twice, so a channel read back leads to one source
// only.
const std::map<int, int> TeskOutputRouterModel::kHeadphoneSourceChannelMap {
    { 0, 0 }, { 1, 16 }, { 2, 18 }, { 3, 80 }, { 4, 82 }, { 5, 84 }, { 6, 48 }, { 7, 60 }, { 8, 32 }, { 9, 44 }
};

TeskOutputRouterModel::TeskOutputRouterModel (UacLib::UacAudioUnitBase* routerUnit, juce::ValueTree& parent,
                                              shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser)
    : TeskRouterBase (routerUnit, 1, "Output Router")
{
    const auto monitorModel = createMonitorSourceValueModel (service);
    const auto headphoneModel = createHeadphoneSourceValueModel (service);

    auto& monitor = controls.create<int> (router, monitorModel, "Src", unitId, sourceSelector, monitorChannel);

    // The headphone parameters share a name, so the order of the next two create calls is what
    // tells clients which output is which.
    juce::ValueTree headphoneRouter (shared::treeIds::Router, { { shared::treeIds::key, 0 },
                                                                { shared::treeIds::name, "Headphone Router" } });
    auto& headphone1 = controls.create<int> (headphoneRouter, headphoneModel, "Src", unitId, sourceSelector, headphone1Channel);
    auto& headphone2 = controls.create<int> (headphoneRouter, headphoneModel, "Src", unitId, sourceSelector, headphone2Channel);
    router.appendChild (headphoneRouter, nullptr);

    // Without a unit the parameters remain in the tree, but no write handler is installed and
    // nothing is read.
    if (unit != nullptr)
    {
        monitor.onValueChanged = [this] (int source)
        {
            UacControl (*unit, sourceSelector, monitorChannel).write32 (source);
        };

        headphone1.onValueChanged = [this] (int source) { setHeadphone1Source (source); };
        headphone2.onValueChanged = [this] (int source) { setHeadphone2Source (source); };

        if (synchroniser != nullptr)
        {
            // Registered for no channel, as its channels (0, 17, 19) are not 0 to n-1: the model reads
            // them itself, now and whenever the synchroniser reads everything back.
            readSources();
            synchroniser->addHandler (unitId, 0, { sourceSelector },
                                      [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); },
                                      [this] { readSources(); });
        }
    }

    // By now the router holds its parameters and the headphone node, so the parent receives a
    // complete branch.
    attachTo (parent);
}

shared::ValueModelPtr TeskOutputRouterModel::createMonitorSourceValueModel (shared::ValueModelService& service)
{
    // These numbers are sent to the device and read back as they are, so they must be its own
    // codes.
    return service.addValueModel (LookupValueModelDescription { shared::valueTypeNames::intType,
                                                          { { 0, "STEREO 1" }, { 1, "STEREO 2" }, { 2, "SURROUND" }, { 3, "AES" } } }.toTree());
}

shared::ValueModelPtr TeskOutputRouterModel::createHeadphoneSourceValueModel (shared::ValueModelService& service)
{
    // Each number here needs an entry in kHeadphoneSourceChannelMap; a choice without one could be
    // selected but would send nothing.
    return service.addValueModel (LookupValueModelDescription { shared::valueTypeNames::intType,
                                                          { { 0, "USB L+R" }, { 1, "USB 17+18" }, { 2, "USB 19+20" },
                                                            { 3, "Mixer - Main" }, { 4, "Mixer - Cue 1" }, { 5, "Mixer - Cue 2" },
                                                            { 6, "Optical 1+2" }, { 7, "Optical 13+14" },
                                                            { 8, "Dante 1+2" }, { 9, "Dante 13+14" } } }.toTree());
}

void TeskOutputRouterModel::setHeadphone1Source (int source) { setHeadphoneSource (headphone1Channel, source); }
void TeskOutputRouterModel::setHeadphone2Source (int source) { setHeadphoneSource (headphone2Channel, source); }

void TeskOutputRouterModel::setHeadphoneSource (int firstChannel, int source)
{
    // Source 7 for headphone 1 finds 60, so channel 17 gets 60 and channel 18 gets 61; for
    // headphone 2 the same values go to channels 19 and 20.
    const auto found = kHeadphoneSourceChannelMap.find (source);

    if (found == kHeadphoneSourceChannelMap.end() || unit == nullptr)
        return;

    // Both halves of the pair, even when the first fails.
    for (int half = 0; half < 2; ++half)
        UacControl (*unit, sourceSelector, uint8_t (firstChannel + half)).write32 (found->second + half);
}

void TeskOutputRouterModel::readSources()
{
    // Builds the ids a report would carry and takes the same path, so first values and later
    // changes are treated alike. Only the first channel of each headphone pair is read.
    for (const auto channel : { monitorChannel, headphone1Channel, headphone2Channel })
        handleDeviceChange ({ unitId, uint16_t (channel), sourceSelector });
}

void TeskOutputRouterModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    // Channels 18 and 20, the second halves of the pairs, have no parameter of their own, so a
    // report for them stops here.
    auto* source = controls.find<int> (id);

    if (source == nullptr || unit == nullptr)
        return;

    const auto value = UacControl (*unit, id.controlSelector, uint8_t (id.channel)).read32();

    if (! value)
        return;

    if (id.channel == monitorChannel)
    {
        source->setValue (int (*value), ParameterModelBase::silent);
        juce::Logger::writeToLog ("Master Output: " + juce::String (*value));
        return;
    }

    juce::Logger::writeToLog ("HP" + juce::String (id.channel - headphone1Channel) + " source:" + juce::String (*value));

    // The reverse search: 80 leads to source 3. A channel that begins none of the pairs leaves the
    // parameter as it was.
    for (const auto& [headphoneSource, firstChannel] : kHeadphoneSourceChannelMap)
        if (firstChannel == *value)
            source->setValue (headphoneSource, ParameterModelBase::silent);
}

/*
 * Offers one source choice and spreads it over the 16 input channels of the DSP. writeSource sends
 * each channel the value that channelValueFor works out, while read-back follows channel 0 alone.
 */
#include "device_server/models/tavra/TeskDspRouterModel.h"

#include "device_server/models/common/LookupValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"

TeskDspRouterModel::TeskDspRouterModel (UacLib::UacAudioUnitBase* routerUnit, juce::ValueTree& parent,
                                        shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser)
    : TeskRouterBase (routerUnit, 0, "DSP Router")
{
    const auto sourceModel = createSourceValueModel (service);

    auto& source = controls.create<int> (router, sourceModel, "Src", unitId, sourceSelector, 0);

    if (unit != nullptr)
    {
        source.onValueChanged = [this] (int s) { writeSource (s); };

        if (synchroniser != nullptr)
            synchroniser->addHandler (unitId, 1, { sourceSelector },
                                      [this] (UacLib::UacUnitControlId id) { handleDeviceChange (id); });
    }

    attachTo (parent);
}

shared::ValueModelPtr TeskDspRouterModel::createSourceValueModel (shared::ValueModelService& service)
{
    // Each value is the number of the source's first channel, from which channelValueFor counts
    // up: ADAT covers 26 to 41, ending just before DANTE at 42. The mixer buses lie only 2 apart.
    return service.addValueModel (LookupValueModelDescription { shared::valueTypeNames::intType,
                                                          { { 0, "USB" }, { 26, "ADAT" }, { 42, "DANTE" },
                                                            { 58, "Mixer - Main" }, { 60, "Mixer - Cue A" },
                                                            { 62, "Mixer - Cue B" } } }.toTree());
}

uint8_t TeskDspRouterModel::channelValueFor (int source, int channel) noexcept
{
    // Counting on past a bus's second channel would run into the next bus. With source 60,
    // channels 0 and 1 get 60 and 61, and channels 2 to 15 get 126.
    if (channel >= 2 && source >= 58 && source <= 125)
        return 126;

    return uint8_t (source + channel);
}

void TeskDspRouterModel::writeSource (int source)
{
    // Each channel on its own: a failure leaves the others switched.
    for (int channel = 0; channel < numChannels; ++channel)
        UacControl (*unit, sourceSelector, uint8_t (channel)).write8 (channelValueFor (source, channel));
}

void TeskDspRouterModel::handleDeviceChange (UacLib::UacUnitControlId id)
{
    // Channel 0 is sent the source value unchanged, so it alone tells the choice: 42 there means
    // DANTE. The other channels hold derived values that are not in the table.
    if (id.channel == 0 && id.controlSelector == sourceSelector)
        readSource (id);
}

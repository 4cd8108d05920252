#pragma once

#include "device_server/models/tavra/TeskRouterBase.h"

/** The source of the TAVRA's monitoring DSP: one choice for all its 16 input channels (USB, ADAT,
    Dante or a mixer bus), published as the "DSP Router" node under the device's "Routers" node.
*/
class TeskDspRouterModel : public TeskRouterBase
{
public:
    TeskDspRouterModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent,
                        shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser);

    /** Re-reads the source on a notice for channel 0 of the source selector. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Registers the source table: "USB", "ADAT", "DANTE" and the three mixer buses. */
    static shared::ValueModelPtr createSourceValueModel (shared::ValueModelService& service);

    static constexpr int numChannels = 16;

    /** What channel `channel` of the DSP input is sent for a source: the source's own channels in
        order, but a mixer bus (58 to 125) has two channels and the rest get 126 (nothing).
    */
    static uint8_t channelValueFor (int source, int channel) noexcept;

private:
    void writeSource (int source);
};

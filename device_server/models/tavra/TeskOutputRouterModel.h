#pragma once

#include "device_server/models/tavra/TeskRouterBase.h"

#include <map>

/** The sources of the TAVRA's monitor path and of its two headphone outputs, on the output router
    unit: "Output Router" {"key" 1} under the device's "Routers" node, with its "Src" and a
    "Headphone Router" holding two parameters both named "Src" (clients tell them apart by position:
    headphone 1 first; the model by the channel each is filed under).

    A headphone output takes a channel pair, written to two controls.
*/
class TeskOutputRouterModel : public TeskRouterBase
{
public:
    TeskOutputRouterModel (UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent,
                           shared::ValueModelService& service, UacLib::UacStateSynchroniser* synchroniser);

    /** Write handlers of the headphone sources; a source with no channel pair sends nothing. */
    void setHeadphone1Source (int source);
    void setHeadphone2Source (int source);

    /** Reads the monitor source (channel 0) or a headphone source (channels 17 and 19) back. */
    void handleDeviceChange (UacLib::UacUnitControlId id);

    /** Register the lookups: "STEREO 1" to "AES", and the ten headphone sources. */
    static shared::ValueModelPtr createMonitorSourceValueModel (shared::ValueModelService& service);
    static shared::ValueModelPtr createHeadphoneSourceValueModel (shared::ValueModelService& service);

    /** The device's first channel of each headphone source's pair. */
    static const std::map<int, int> kHeadphoneSourceChannelMap;

    static constexpr int monitorChannel = 0, headphone1Channel = 17, headphone2Channel = 19;

private:
    void setHeadphoneSource (int firstChannel, int source);

    /** Reads the monitor source and both headphone sources back. */
    void readSources();
};

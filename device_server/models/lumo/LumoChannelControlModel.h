#pragma once

#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "shared/model/values/ValueModelService.h"

#include <optional>
#include <vector>

/** One unit of a Lumo device bound to the device tree: its tree ("Inputs" or "Outputs"
    {"MeterGroupId"}) holds a "Channel" {"index"} per channel of the unit, each with a level
    parameter in dB and a switch, in that order.

    Every parameter is one 4-byte signed control of the unit (channel = the channel's index): levels
    travel as dB × 256 rounded half away from zero, switches as 0 or 1. A client's write sends the
    control; a change the device reports is read back and written without echo. A failed read leaves
    the parameter as it was; a failed write is logged and the written value stays.

    The input and output models differ only in their Layout. Message thread only.
*/
class LumoChannelControlModel
{
public:
    struct Parameter
    {
        const char* name;
        uint8_t selector;
    };

    struct Layout
    {
        juce::Identifier type;
        Parameter level, onOff;

        /** The level's range model. */
        double min, max, defaultValue, interval;
        std::optional<double> skew;

        /** The selectors whose change records the model registers for. */
        std::vector<uint8_t> notifiedSelectors;
    };

    /** unit may be null (then there are no channels); synchroniser may be null (then nothing is read
        from the device and no change reaches the model).
    */
    LumoChannelControlModel (const Layout& layout, UacLib::UacAudioUnitBase* unit, juce::ValueTree& parent,
                             shared::ValueModelService& valueModels, int meterGroupId,
                             UacLib::UacStateSynchroniser* synchroniser);

    /** The model's "Inputs" or "Outputs" node (appended to the parent given at construction). */
    juce::ValueTree getTree() const     { return tree; }

    /** Reads the control a change record names back into its parameter. */
    void handleStateChange (UacLib::UacUnitControlId id);

    static const Layout inputLayout;
    static const Layout outputLayout;

private:
    void addChannel (uint8_t channel, const shared::ValueModelPtr& levelModel, const shared::ValueModelPtr& switchModel);

    const Layout& layout;
    juce::ValueTree tree;
    UacLib::UacAudioUnitBase* unit;
    uint8_t unitId = 0;
    UacControlMap controls;

    JUCE_DECLARE_NON_COPYABLE (LumoChannelControlModel)
};

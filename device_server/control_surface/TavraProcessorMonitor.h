#pragma once

#include "device_server/control_surface/ControlComboBox.h"
#include "device_server/control_surface/ControlKnob.h"
#include "device_server/control_surface/SpeakerGroupSwitch.h"

/** The surface's monitor section of the main product: the input source, a mute key per speaker group,
    master volume, mute and dim, and volume and mute of the first two headphone outputs.
*/
class TavraProcessorMonitor : public ExProcessor
{
public:
    TavraProcessorMonitor (const juce::ValueTree& outputs, const juce::ValueTree& routers, const juce::ValueTree& state,
                           std::shared_ptr<shared::ValueModelService> service);
    ~TavraProcessorMonitor() override;

    void onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value) override;

    const SpeakerGroupHelper& getSpeakerGroups() const noexcept   { return speakerGroups; }

    /** The output-key member of each group id. */
    const std::map<int, int>& getGroupKeyMembers() const noexcept   { return outputKeys.getValueMembers(); }

private:
    void bindOutputControls();

    juce::ValueTree outputs, routers, state;
    SpeakerGroupHelper speakerGroups;
    ControlComboBox inputSource { "input_source", "Input", this };
    IndexedSoftKeyContainer outputKeys { "output_source", "Output", this };
    ControlKnob masterVolume { "master_volume", "Master Volume", this };
    ControlSwitch masterMute { "mute", "Mute", this };
    ControlSwitch dim { "dim", "Dim", this };
    ControlKnob headphone1Volume { "headphone_1_volume", "Headphone 1 Volume", this };
    ControlSwitch headphone1Mute { "headphone_1_mute", "Headphone 1 Mute", this };
    ControlKnob headphone2Volume { "headphone_2_volume", "Headphone 2 Volume", this };
    ControlSwitch headphone2Mute { "headphone_2_mute", "Headphone 2 Mute", this };
};

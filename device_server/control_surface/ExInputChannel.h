#pragma once

#include "device_server/control_surface/ControlLed.h"
#include "device_server/control_surface/ControlSwitch.h"
#include "device_server/control_surface/ExChannel.h"

/** One input of the mixer's main mix as a strip: fader, mute and solo, link and phase lights, and
    sub-arrays for the input stage, the sends, the pans and the stereo link.
*/
class ExInputChannel : public ExChannel
{
public:
    ExInputChannel (const juce::ValueTree& channel, const juce::ValueTree& input, const juce::ValueTree& pair,
                    const juce::ValueTree& mixer, std::shared_ptr<shared::ValueModelService> service, int groupIndex);
    ~ExInputChannel() override;

    void onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value) override;

    /** The group text a pair's "groupIndex" gives its inputs ("DAW", "Microphone", "Optical", else empty). */
    static juce::String groupTextFor (int groupIndex);

private:
    void buildSections() override;
    void buildInputStage();
    void buildSendsAndPans();

    const juce::ValueTree input, pair, mixer;
    ControlTextDisplay inputName { "input_name", "Channel Input Name", this };
    ControlTextDisplay outputName { "output_name", "Channel Output Name", this };
    ControlSwitch solo { "solo", "Solo", this };
    ControlLed link { "link", "Link", this };
    ControlLed phase { "phase", "Phase", this };
    ControlKnobSet inputSet { "input", "Input", this };
    ControlKnobSet sends { "aux_sends", "AuxSends", this };
    ControlKnobSet pans { "pan", "Pan", this };
    ControlKnobSet group { "group", "Group", this };
};

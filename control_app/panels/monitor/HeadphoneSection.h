#pragma once

#include "control_app/widgets/ParameterButtonAttachment.h"
#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterSliderAttachment.h"
#include "control_app/widgets/ParameterTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One headphone output of the master panel: its name, a volume knob (on the headphone taper, which the
    slider takes from the output's "outputType") and a mute button, side by side.

        auto section = std::make_unique<HeadphoneSection> (outputChannel, service);

    The controls let go of their parameters when these leave the tree. Message thread only.
*/
class HeadphoneSection : public juce::Component
{
public:
    HeadphoneSection (const juce::ValueTree& output, shared::ValueModelServicePtr service);
    ~HeadphoneSection() override;

    /** Binds name, volume and mute to the output node; an invalid node or a null service leaves them unbound. */
    void setOutput (const juce::ValueTree& output, shared::ValueModelServicePtr service);

    /** The output node the section shows. */
    juce::ValueTree getOutput() const   { return output; }

    /** Gives the mute button and the name the colours of the current scheme. */
    void applySchemeColours();

    ParameterSlider& getVolumeSlider()      { return volumeSlider; }
    ParameterTextButton& getMuteButton()    { return muteButton; }
    juce::Label& getNameLabel()             { return nameLabel; }

    void resized() override;

    static constexpr float nameFontHeight = 12.0f;

private:
    ParameterTextButton muteButton { "M" };
    ParameterSlider volumeSlider;
    juce::Label nameLabel { "VolumeKnobLabel", {} };

    juce::ValueTree output;
    std::unique_ptr<ParameterSliderAttachment> volumeAttachment;
    std::unique_ptr<ParameterButtonAttachment> muteAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphoneSection)
};

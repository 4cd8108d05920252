#pragma once

#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterTextButton.h"
#include "control_app/widgets/meters/MeterTimeLineComponent.h"
#include "control_app/widgets/meters/MixerWindowMeterComponent.h"

/** The expanded face of one mix in the mix master section: name and type ("MIX MASTER" for mix 0, else
    "CUE MASTER"), mute, volume knob, left and right meters and the level history (the band at the bottom,
    scrolling, under its caption). A mix without its own
    "Mute" or "Vol" shows no mute button, or no knob and caption: the device's main mix has neither, and in
    the knob's place a note says what sets its level.

        auto content = std::make_unique<MixContentComponent> (mixer.getChild (0), service);
        content->setMeterLevels (left, right);   // meter words

    Message thread only.
*/
class MixContentComponent : public juce::Component
{
public:
    MixContentComponent (const juce::ValueTree& mix, shared::ValueModelServicePtr service);
    ~MixContentComponent() override;

    /** Meter words (0..65535): each meter shows its own, the history their mean. */
    void setMeterLevels (const juce::var& left, const juce::var& right);

    int getMixIndex() const noexcept                         { return mixIndex; }
    MixerWindowMeterComponent& getLeftMeter() noexcept       { return leftMeter; }
    MixerWindowMeterComponent& getRightMeter() noexcept      { return rightMeter; }
    MeterTimeLineComponent& getHistoryMeter() noexcept       { return historyMeter; }
    juce::Label& getNameLabel() noexcept                     { return nameLabel; }
    juce::Label& getTypeLabel() noexcept                     { return typeLabel; }
    juce::Label& getVolumeCaption() noexcept                 { return volumeCaption; }
    /** Shown instead of the knob for a mix without "Vol". */
    juce::Label& getNoVolumeNote() noexcept                  { return noVolumeNote; }
    /** Names the level history band below it. */
    juce::Label& getHistoryCaption() noexcept                { return historyCaption; }
    ParameterTextButton& getMuteButton() noexcept            { return muteButton; }
    ParameterSlider& getVolumeKnob() noexcept                { return volumeKnob; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr int knobSize = 146;

private:
    juce::Colour nameColour() const;

    MixerWindowMeterComponent leftMeter { "Left", 0 }, rightMeter { "Right", 1 };
    MeterTimeLineComponent historyMeter;
    int mixIndex;
    juce::Label nameLabel, typeLabel, volumeCaption, noVolumeNote, historyCaption;
    ParameterTextButton muteButton { "M" };
    ParameterSlider volumeKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixContentComponent)
};

#pragma once

#include "control_app/widgets/ExtendedDrawableButton.h"
#include "control_app/widgets/ParameterIconButton.h"
#include "control_app/widgets/ParameterSlider.h"
#include "control_app/widgets/ParameterTextButton.h"

#include <functional>
#include <memory>

/** The mixer window's right-hand column: the main monitor controls (speaker volume, mute, dim, polarity,
    mono) and the buttons that show or hide the channel slots of the Mic, Optical and DAW groups. The
    visibility buttons only call back; they start shown.

        MonitoringComponent monitoring (ProductArtwork::wordmark);
        monitoring.onChannelVisibilityChanged = [&] (int group, bool visible) { strips.setSlotsVisible (group, visible); };
        monitoring.setOutputs (state.getChildWithName ("Outputs"), service);

    Message thread only.
*/
class MonitoringComponent : public juce::Component
{
public:
    /** The wordmark drawn above the volume knob, as SVG text; none without. */
    explicit MonitoringComponent (const char* logoSvg = nullptr);
    ~MonitoringComponent() override;

    /** Binds polarity and mono to the room correction's master input; a missing one stays unbound. */
    void setMasterInput (const juce::ValueTree& masterInput, shared::ValueModelServicePtr service);

    /** Binds volume, dim and mute to the first output; without one nothing is bound. */
    void setOutputs (const juce::ValueTree& outputs, shared::ValueModelServicePtr service);

    /** (group index: 0 DAW, 1 Mic, 2 Optical; shown) after a visibility button changed. */
    std::function<void (int groupIndex, bool visible)> onChannelVisibilityChanged;

    enum Group { daw = 0, mic = 1, optical = 2 };

    ParameterSlider& getVolumeKnob() noexcept                 { return volumeKnob; }
    ExtendedDrawableButton& getVisibilityButton (Group group) noexcept;
    ParameterTextButton& getMuteButton() noexcept             { return muteButton; }
    ParameterTextButton& getDimButton() noexcept              { return dimButton; }
    ParameterIconButton& getPolarityButton() noexcept         { return polarityButton; }
    ParameterIconButton& getMonoButton() noexcept             { return monoButton; }
    juce::Label& getGroupLabel (Group group) noexcept;
    juce::Label& getVolumeLabel() noexcept                    { return volumeLabel; }
    juce::Rectangle<int> getLogoArea() const noexcept         { return logoArea; }
    juce::Colour getLogoColour() const noexcept               { return logoColour; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr int knobSize = 215;

private:
    void setUpVisibilityButton (ExtendedDrawableButton& button, int groupIndex);
    void styleMonitorButton (juce::Button& button);
    juce::Array<juce::Button*> getMonitorButtons();

    ParameterSlider volumeKnob;
    std::unique_ptr<ExtendedDrawableButton> micButton, opticalButton, dawButton;
    ParameterTextButton muteButton { "M" }, dimButton { "DIM" };
    ParameterIconButton polarityButton { juce::String() }, monoButton { juce::String() };
    juce::Label micLabel { "Mic Label", "MIC" }, opticalLabel { "Optical Label", "OPT" }, dawLabel { "Daw Label", "DAW" },
                volumeLabel { "Volume Label", "SPEAKER VOLUME" };
    std::unique_ptr<juce::Drawable> logo;
    juce::Colour logoColour { 0xffffffff };
    juce::Rectangle<int> logoArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitoringComponent)
};

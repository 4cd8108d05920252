#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A spinning arc above a line of text: the wait box shown inside an alert. It spins from construction
    until it is deleted, one turn in 1.5 s.
*/
class LoadingWheel : public juce::Component,
                     public juce::Timer
{
public:
    explicit LoadingWheel (const juce::String& text);
    ~LoadingWheel() override;

    static constexpr int spinnerSize = 50;
    static constexpr int textTop = 60;
    static constexpr float anglePerTick = 0.06981317f;   // 4 degrees at 60 ticks a second

    float getAngle() const noexcept                   { return angle; }
    const juce::Label& getTextLabel() const noexcept  { return textLabel; }
    const juce::Image& getSpinnerImage() const noexcept { return spinner; }

    /** Where the spinner is drawn (before rotation), in the wheel's coordinates. */
    juce::Rectangle<float> getSpinnerArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    juce::Label textLabel;
    float angle = 0.0f;
    juce::Image spinner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingWheel)
};

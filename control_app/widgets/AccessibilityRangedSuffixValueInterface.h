#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ParameterSlider;

/** A ParameterSlider's value for assistive technology: its range and step, its value text followed by
    the unit (which the slider's own text leaves to the look-and-feel), read-only while it is disabled.
    Values set from outside go through the slider's change callback asynchronously, so they are written
    to the parameter as a user's edit is.
*/
class AccessibilityRangedSuffixValueInterface : public juce::AccessibilityValueInterface
{
public:
    explicit AccessibilityRangedSuffixValueInterface (ParameterSlider& slider);

    bool isReadOnly() const override;
    double getCurrentValue() const override;
    juce::String getCurrentValueAsString() const override;
    void setValue (double newValue) override;
    void setValueAsString (const juce::String& newValue) override;
    juce::AccessibilityValueInterface::AccessibleValueRange getRange() const override;

private:
    ParameterSlider& slider;
};

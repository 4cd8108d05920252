/*
 * Reads and writes go straight to the slider, with no value cached here, so a screen reader hears
 * what the slider holds at that moment. Text input ends up in the same write as numeric input.
 */
#include "control_app/widgets/AccessibilityRangedSuffixValueInterface.h"

#include "control_app/widgets/ParameterSlider.h"

AccessibilityRangedSuffixValueInterface::AccessibilityRangedSuffixValueInterface (ParameterSlider& s)
    : slider (s)
{
}

bool AccessibilityRangedSuffixValueInterface::isReadOnly() const
{
    return ! slider.isEnabled();
}

double AccessibilityRangedSuffixValueInterface::getCurrentValue() const
{
    return slider.getValue();
}

juce::String AccessibilityRangedSuffixValueInterface::getCurrentValueAsString() const
{
    return slider.getTextFromValue (slider.getValue()) + slider.getTextValueSuffix();
}

void AccessibilityRangedSuffixValueInterface::setValue (double newValue)
{
    slider.setValue (newValue, juce::sendNotificationAsync);
}

void AccessibilityRangedSuffixValueInterface::setValueAsString (const juce::String& newValue)
{
    // Only the leading number counts and a unit after it is ignored: "-20 dB" sets -20.
    setValue (newValue.getDoubleValue());
}

juce::AccessibilityValueInterface::AccessibleValueRange AccessibilityRangedSuffixValueInterface::getRange() const
{
    return { { slider.getMinimum(), slider.getMaximum() }, slider.getInterval() };
}

/*
 * Hands the JUCE base class all it needs at construction: the role, an empty action set and a
 * value interface built on the same slider, which the base then owns.
 */
#include "control_app/widgets/SliderAccessibilityHandler.h"

#include "control_app/widgets/AccessibilityRangedSuffixValueInterface.h"
#include "control_app/widgets/ParameterSlider.h"

SliderAccessibilityHandler::SliderAccessibilityHandler (ParameterSlider& slider)
    : juce::AccessibilityHandler (slider, juce::AccessibilityRole::slider, juce::AccessibilityActions {},
                                  { std::make_unique<AccessibilityRangedSuffixValueInterface> (slider) })
{
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ParameterSlider;

/** What assistive technology sees of a ParameterSlider: a slider without actions whose value reads with
    its unit (AccessibilityRangedSuffixValueInterface).
*/
class SliderAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit SliderAccessibilityHandler (ParameterSlider& slider);
};

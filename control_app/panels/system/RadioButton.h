#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A round toggle: a disc in the combo boxes' colours with a dot while it is on (half-transparent while
    disabled). It never toggles itself: its owner sets the state from the value it shows.
*/
class RadioButton : public juce::Button
{
public:
    explicit RadioButton (const juce::String& name);

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadioButton)
};

#pragma once

#include "device_server/services/MenuItem.h"

#include <functional>

/** A tray-menu entry that stands for one value of a "param" node: ticked while the node holds the
    value, and choosing it writes the value into the node, so the parameter's model sends it to the
    device as it would a client's change.
*/
class ParameterValueMenuItem : public MenuItem
{
public:
    /** isEnabled is asked each time the menu is built; an empty one counts as always enabled. */
    ParameterValueMenuItem (const juce::String& text, juce::ValueTree parameter, const juce::var& value,
                            std::function<bool()> isEnabled);

    void addItems (juce::PopupMenu& menu) override;

    std::function<bool()> isEnabled;
    juce::String text;
    juce::var value;
    juce::ValueTree parameter;
};

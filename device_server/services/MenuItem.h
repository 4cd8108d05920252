#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** An entry a device contributes to the device server's tray menu. It adds itself to the menu each
    time the tray builds it, so ticks and enabled states follow the device tree. Message thread only.
*/
struct MenuItem
{
    virtual ~MenuItem() = default;

    /** Adds the entry to the menu. */
    virtual void addItems (juce::PopupMenu& menu) = 0;
};

using MenuItems = std::vector<std::unique_ptr<MenuItem>>;

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The control program's window frame as its main window shows it.
namespace tavra::test::gallery
{
    /** The main window's header with the control bar, bound to the fixture device, across the top of its
        content and a strip of the content area below, at the main window's default width.
    */
    /** With the room correction bypassed, the bar shows its bypass engaged beside the chosen tab. */
    std::unique_ptr<juce::Component> controlFrameSheet (bool bypassed = false);
}

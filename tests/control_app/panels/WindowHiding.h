/*
 * Lets a test repeat the same checks for each way a component can go out of sight: through its
 * window, through the area around it, or by itself.
 */
#pragma once

#include "tests/control_app/panels/WindowOnTestDisplay.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavra::test
{
    /** A way a component on a window stops being seen, and is seen again. */
    struct WindowHiding
    {
        const char* what;
        std::function<void (WindowOnTestDisplay& window, juce::Component& content, bool hidden)> apply;
    };

    /* The assertion in the first entry ends only its own lambda, so a calling test goes on unless
       it checks for a fatal failure. */
    inline const WindowHiding windowHidings[] {
        { "the window minimised", [] (WindowOnTestDisplay& w, juce::Component&, bool hidden) { ASSERT_TRUE (w.setMinimisedAsAWindowManagerWould (hidden)); } },
        { "the window made invisible", [] (WindowOnTestDisplay& w, juce::Component&, bool hidden) { w.setVisible (! hidden); } },
        { "an area around it made invisible", [] (WindowOnTestDisplay& w, juce::Component&, bool hidden) { w.area.setVisible (! hidden); } },
        { "itself made invisible", [] (WindowOnTestDisplay&, juce::Component& c, bool hidden) { c.setVisible (! hidden); } },
    };
}

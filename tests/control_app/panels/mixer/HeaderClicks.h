#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavra::test::mixer
{
    /** A mouse release on `on`, as the framework hands it to the mix master section, which listens to its
        headers: a click, or the end of a drag. */
    inline juce::MouseEvent releaseOn (juce::Component& on, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &on, &on, now, { 5.0f, 5.0f }, now, 1, dragged };
    }
}

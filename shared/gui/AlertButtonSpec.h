#pragma once

#include <juce_core/juce_core.h>

namespace shared::ui
{
    /** One button of an alert, as the caller asks for it. */
    struct AlertButtonSpec
    {
        juce::String text;
        bool enabled = true;
    };
}

#pragma once

#include "shared/gui/TeskLookAndFeel.h"

namespace shared::ui
{
    /** The four embedded Open Sans faces, created once per process on first use (safe against concurrent
        first use) and kept until exit.
    */
    struct OpenSansTypefaces
    {
        static juce::Typeface::Ptr get (TeskLookAndFeel::Face face);
    };
}

#pragma once

#include "shared/gui/TeskLookAndFeel.h"

namespace shared::ui
{
    /** The light colour scheme. */
    class TeskLightLookAndFeel : public TeskLookAndFeel
    {
    public:
        TeskLightLookAndFeel();

        bool isLightTheme() const override  { return true; }

        /** Every colour this scheme sets over LookAndFeel_V4's: the common palette and the scheme's own. */
        static const Palette& getPalette();
    };
}

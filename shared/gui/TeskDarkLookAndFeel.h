#pragma once

#include "shared/gui/TeskLookAndFeel.h"

namespace shared::ui
{
    /** The dark colour scheme. */
    class TeskDarkLookAndFeel : public TeskLookAndFeel
    {
    public:
        TeskDarkLookAndFeel();

        bool isLightTheme() const override  { return false; }

        /** Every colour this scheme sets over LookAndFeel_V4's: the common palette and the scheme's own. */
        static const Palette& getPalette();
    };
}

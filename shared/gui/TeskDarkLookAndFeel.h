#pragma once

#include "shared/gui/TeskLookAndFeel.h"

#include <vector>

namespace shared::ui
{
    /** The dark colour scheme. */
    class TeskDarkLookAndFeel : public TeskLookAndFeel
    {
    public:
        TeskDarkLookAndFeel();

        bool isLightTheme() const override  { return false; }

        /** The colours this scheme sets on top of TeskLookAndFeel's. */
        static const std::vector<PaletteEntry>& getPalette();
    };
}

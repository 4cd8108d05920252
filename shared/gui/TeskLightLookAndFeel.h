#pragma once

#include "shared/gui/TeskLookAndFeel.h"

#include <vector>

namespace shared::ui
{
    /** The light colour scheme. */
    class TeskLightLookAndFeel : public TeskLookAndFeel
    {
    public:
        TeskLightLookAndFeel();

        bool isLightTheme() const override  { return true; }

        /** The colours this scheme sets on top of TeskLookAndFeel's. */
        static const std::vector<PaletteEntry>& getPalette();
    };
}

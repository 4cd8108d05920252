#pragma once

#include "device_server/app/TeskLookAndFeel.h"

namespace deviceserver
{
    /** The device server's dark scheme, used while the system is in dark mode: the control program's
        dark palette with the server's overrides.
    */
    class TeskDarkLookAndFeel : public TeskLookAndFeel
    {
    public:
        TeskDarkLookAndFeel();

        bool isLightTheme() const override  { return false; }

        /** The colours this scheme sets differently from the control program's dark scheme. */
        static const shared::ui::Palette& getOverrides();

        /** Every colour this scheme sets over LookAndFeel_V4's. */
        static const shared::ui::Palette& getPalette();
    };
}

#pragma once

#include "device_server/app/TeskLookAndFeel.h"

namespace deviceserver
{
    /** The device server's light scheme, used while the system is in light mode: the control program's
        light palette with the server's overrides.
    */
    class TeskLightLookAndFeel : public TeskLookAndFeel
    {
    public:
        TeskLightLookAndFeel();

        bool isLightTheme() const override  { return true; }

        /** The colours this scheme sets differently from the control program's light scheme. */
        static const shared::ui::Palette& getOverrides();

        /** Every colour this scheme sets over LookAndFeel_V4's. */
        static const shared::ui::Palette& getPalette();
    };
}

#pragma once

#include "device_server/app/TeskLookAndFeel.h"

/** The device server's dark scheme, used while the system is in dark mode. */
class TeskDarkLookAndFeel : public TeskLookAndFeel
{
public:
    TeskDarkLookAndFeel();

    bool isLightTheme() const override  { return false; }

    static const std::vector<PaletteEntry>& getPalette();
};

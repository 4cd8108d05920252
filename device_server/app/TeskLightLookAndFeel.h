#pragma once

#include "device_server/app/TeskLookAndFeel.h"

/** The device server's light scheme, used while the system is in light mode. */
class TeskLightLookAndFeel : public TeskLookAndFeel
{
public:
    TeskLightLookAndFeel();

    bool isLightTheme() const override  { return true; }

    static const std::vector<PaletteEntry>& getPalette();
};

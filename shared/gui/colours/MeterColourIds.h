#pragma once

// Colour ids of the meters; in shared/gui because the palettes set them, included by the meter components.

namespace shared::ui
{
    /** Bar meters, the compact and extended meter bridges and the meter history. */
    enum MeterColourIds : int
    {
        compactMeterBackgroundColourId       = 0x2000001, // compact meter bridge and its bar meters
        meterLowerZoneColourId               = 0x2000002, // lower zone of bar meters
        meterOverZoneColourId                = 0x2000003, // top (over-level) zone of bar meters
        extendedMeterBackgroundColourId      = 0x200000b, // extended meter bridge, extended meters, mix master section
        extendedMeterUnlitColourId           = 0x200000c, // unlit part of extended and mixer-window meters
        extendedMeterValueBackgroundColourId = 0x200000d,
        extendedMeterNameTextColourId        = 0x200000e,
        meterHistoryBackgroundColourId       = 0x200002b, // meter history and mix content background
        meterHistoryTopColourId              = 0x200002d, // meter history gradient, top
        meterHistoryBottomColourId           = 0x200002e, // meter history gradient, bottom
        extendedMeterScaleTextColourId       = 0x2001030, // not in the palettes: set on a meter, it replaces its scale numbers' grey

        // Beyond the range too: what the compact meters drew in fixed colours, which read only on the dark scheme.
        compactMeterUnlitColourId            = 0x2001031, // unlit part of the compact bar meters
        compactMeterNameTextColourId         = 0x2001032, // name under a compact bar meter
        extendedMeterLineColourId            = 0x2001033  // the level lines across an extended meter, at its scale's marks
    };
}

#pragma once

// Colour ids of the EQ editor; in shared/gui because the palettes set them, included by the EQ components.

namespace shared::ui
{
    /** The EQ curve, its band handles and the EQ banner (the accent is in GeneralColourIds). */
    enum EqColourIds : int
    {
        eqCurveBackgroundColourId    = 0x2000005,
        eqBandNumberColourId         = 0x2000006, // band number on an unselected band handle
        eqSelectedBandNumberColourId = 0x2000007, // band number on the selected band handle
        eqBannerTextColourId         = 0x2000010, // not in the palettes: the banner sets it on itself
        eqBannerBackgroundColourId   = 0x2000011, // not in the palettes: the banner sets it on itself
        eqGridColourId               = 0x2000018, // curve grid lines
        eqGridLabelColourId          = 0x200001b, // curve grid labels
        eqZeroLineColourId           = 0x2001050  // the 0 dB line under the curve (beyond the range, as the later ids are)
    };
}

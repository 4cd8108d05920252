#pragma once

// Colour ids of the whole program, not of one widget family; in shared/gui because the palettes set them.

namespace shared::ui
{
    /** The program's own colour ids that no single family owns. Like the framework's ids they
        are looked up on the component, its parents, then the look-and-feel. The other families are in
        ButtonColourIds.h, MeterColourIds.h, EqColourIds.h, FaderColourIds.h, MixerColourIds.h,
        ProfileColourIds.h and SpeakerGroupColourIds.h; ColourIds.h includes them all.
    */
    enum GeneralColourIds : int
    {
        outlineColourId             = 0x2000000, // group outlines, button edges and outlines, dividers
        secondaryTextColourId       = 0x2000004, // secondary captions and thin dividers
        panelBackgroundColourId     = 0x2000009, // room panel, profile tiles, system-panel tabs
        popupMenuBorderColourId     = 0x200000a,
        headerBandColourId          = 0x2000019, // header band of the application windows
        accentColourId              = 0x200001a, // EQ curve, selected band handle, EQ and speaker-setup highlights

        // Set only by the device server's older tables (deviceserver::TeskLookAndFeel); nothing reads them.
        legacyAccentColourId        = 0x2000008,
        legacySurfaceColourId       = 0x200000f
    };
}

#pragma once

// Colour ids of the text buttons beyond the framework's; in shared/gui because the palettes set them.

namespace shared::ui
{
    /** Text buttons. */
    enum ButtonColourIds : int
    {
        // Text of an on button drawn straight on the window background, not on its on fill: buttons
        // without background and room output captions. The framework's on-text colour is chosen for the fill.
        onTextOverWindowColourId = 0x2000022,

        // A flat button that is on but belongs to no radio group is a switch that is engaged (the room
        // correction's bypass), not a selected tab: it is drawn in a colour of its own, whatever colours
        // the button sets. Beyond the range, as the program's later ids are.
        engagedSwitchColourId     = 0x2001040,
        engagedSwitchTextColourId = 0x2001041,
        // An icon button's icon when off: thin strokes need a stronger colour than the text beside them.
        iconOffColourId           = 0x2001042,
        // The ring of a soloed room output that is not selected, drawn on the window.
        roomOutputSoloRingColourId = 0x2001043,
        // The ring of a radio button; its dot takes the combo box's text colour.
        radioRingColourId         = 0x2001044
    };
}

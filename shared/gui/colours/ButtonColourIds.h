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
        engagedSwitchTextColourId = 0x2001041
    };
}

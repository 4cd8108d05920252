#pragma once

// Colour ids of the text buttons beyond the framework's; in shared/gui because the palettes set them.

namespace shared::ui
{
    /** Text buttons. */
    enum ButtonColourIds : int
    {
        // Text of an on button drawn straight on the window background, not on its on fill: buttons
        // without background and room output captions. The framework's on-text colour is chosen for the fill.
        onTextOverWindowColourId = 0x2000022
    };
}

#pragma once

#include "GallerySheet.h"

// The sheets of the control program's widgets, bound to the fixture device.
namespace tavra::test::gallery
{
    /** Knobs of every style in every arc mode, at a few values, with their range and units captions. */
    std::unique_ptr<GallerySheet> knobsSheet();

    /** Disabled knobs, headphone knobs (their taper), a knob without captions, and small and large knobs. */
    std::unique_ptr<GallerySheet> knobStatesSheet();

    /** Faders tall and short at a few values, a disabled one, each with a label of its value. */
    std::unique_ptr<GallerySheet> fadersSheet();

    /** Parameter buttons off and on in every button style, icon buttons, drawable and accessible buttons. */
    std::unique_ptr<GallerySheet> parameterButtonsSheet();

    /** The states the parameter buttons sheet does not show: under the mouse, pressed, disabled. */
    std::unique_ptr<GallerySheet> parameterButtonStatesSheet();

    /** Combo boxes over a lookup in every style, a text editor, labels and a group with content. */
    std::unique_ptr<GallerySheet> parameterFieldsSheet();
}

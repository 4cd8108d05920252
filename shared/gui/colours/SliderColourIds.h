#pragma once

// Colour ids of the texts and ticks knobs and faders draw, so that each scheme can give them a colour that
// reads on its own background; the discs and tracks keep the framework's slider colours. Outside the range
// the other families take.

namespace shared::ui
{
    enum SliderColourIds : int
    {
        knobCaptionColourId          = 0x2001010, // range and units captions of knobs other than white-tick ones
        whiteTickKnobCaptionColourId = 0x2001011, // range and units captions of white-tick knobs
        whiteTickKnobValueColourId   = 0x2001012, // value box text of white-tick knobs
        faderScaleTextColourId       = 0x2001013, // dB labels of a fader's scale
        gradientArcInnerColourId     = 0x2001014, // value arc of a gradient knob, at its start ...
        gradientArcOuterColourId     = 0x2001015, // ... and at its end
        knobTickColourId             = 0x2001016, // the ring of ticks of knobs other than white-tick ones
        whiteTickKnobTickColourId    = 0x2001017  // the ring of ticks of white-tick knobs: white on the dark scheme
    };
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The mixer strips' buttons are drawn in fixed colours of their own for each scheme (the scheme of the
    default look-and-feel; a foreign one counts as dark), so they are set again when the scheme changes.
    A text colour that its background would hide is made legible (only the text changes).
*/

/** Solo, mute, phantom power and instrument input. */
void applyStripButtonColours (juce::Component& button);

/** The input-source row: boost and polarity. */
void applySourceButtonColours (juce::Component& button);

/** The colours one of the functions above sets. */
struct StripButtonColours
{
    juce::Colour background, backgroundOn, text, textOn;

    static StripButtonColours forStrip (bool light);
    static StripButtonColours forSource (bool light, juce::Colour mixerBackground);
};

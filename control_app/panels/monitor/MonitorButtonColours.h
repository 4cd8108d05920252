#pragma once

#include "shared/gui/ComponentProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The monitor section's round buttons (mute, dim, mono, polarity) are drawn in fixed colours of their own
    for each scheme rather than the palette's, and must be recoloured when the scheme changes.
*/

/** Sets the colours of the buttons below for the scheme of the default look-and-feel (a foreign one counts
    as dark): off and on background, off and on text.
*/
void applyButtonColours (juce::Component& button);

/** Gives the button the style and then the monitor section's colours. */
void setComponentStyle (juce::Button& button, shared::ui::ButtonStyle style);

/** The colours applyButtonColours sets. */
struct MonitorButtonColours
{
    juce::Colour background, backgroundOn, text, textOn;

    static MonitorButtonColours forScheme (bool light);
};

/*
 * Picks a four-colour set for a button by scheme, corrects its text colours and writes it onto the
 * button under JUCE's TextButton colour ids. The set is a copy held by the button, so callers
 * apply it again after a scheme change.
 */
#include "control_app/panels/mixer/StripButtonColours.h"

#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"

namespace
{
    // Each text colour is checked against the background of its own state, off with off and on
    // with on.
    StripButtonColours legible (StripButtonColours colours)
    {
        colours.text = shared::ui::legibleTextColour (colours.text, colours.background);
        colours.textOn = shared::ui::legibleTextColour (colours.textOn, colours.backgroundOn);
        return colours;
    }

    void apply (juce::Component& button, const StripButtonColours& colours)
    {
        button.setColour (juce::TextButton::buttonColourId, colours.background);
        button.setColour (juce::TextButton::buttonOnColourId, colours.backgroundOn);
        button.setColour (juce::TextButton::textColourOffId, colours.text);
        button.setColour (juce::TextButton::textColourOnId, colours.textOn);
    }
}

StripButtonColours StripButtonColours::forStrip (bool light)
{
    // The order is background, backgroundOn, text, textOn: the light scheme starts from grey text
    // on near-white and swaps the two when on.
    if (light)
        return legible ({ juce::Colour (0xffececec), juce::Colour (0xff757575), juce::Colour (0xff757575), juce::Colour (0xffececec) });

    return legible ({ juce::Colour (0xff141414), juce::Colour (0xfff1f1f1), juce::Colour (0xfff1f1f1), juce::Colour (0xff575756) });
}

StripButtonColours StripButtonColours::forSource (bool light, juce::Colour mixerBackground)
{
    if (light)
        return legible ({ mixerBackground, juce::Colour (0xff757575), juce::Colour (0xff757575), juce::Colour (0xfff1f1f1) });

    return legible ({ mixerBackground, juce::Colour (0xfff1f1f1), juce::Colour (0xff757575), juce::Colour (0xff262626) });
}

void applyStripButtonColours (juce::Component& button)
{
    apply (button, StripButtonColours::forStrip (shared::ui::TeskLookAndFeel::isDefaultLookAndFeelLight()));
}

void applySourceButtonColours (juce::Component& button)
{
    const auto light = shared::ui::TeskLookAndFeel::isDefaultLookAndFeelLight();
    // The off background is looked up through the button on each call, since apply() sets only the
    // TextButton colours and leaves this id alone.
    apply (button, StripButtonColours::forSource (light, button.findColour (shared::ui::mixerBackgroundColourId)));
    button.setColour (shared::ui::outlineColourId, button.findColour (shared::ui::mixerLineColourId));
}

#include "control_app/panels/monitor/MonitorButtonColours.h"

#include "shared/gui/TeskLookAndFeel.h"

MonitorButtonColours MonitorButtonColours::forScheme (bool light)
{
    // The light scheme's off text is one step darker than 0xff6a6a6a, which reads at just under 4.5:1 on
    // its background.
    if (light)
        return { juce::Colour (0xffeaeaea), juce::Colour (0xff343434), juce::Colour (0xff696969), juce::Colour (0xfff0f0f0) };

    // The on text is near black: the lit disc darkens under the mouse and while pressed, and a mid grey
    // on it reads at under 4.5:1 at the buttons' small size.
    return { juce::Colour (0xff0e0e0e), juce::Colour (0xffeaeaea), juce::Colour (0xfff0f0f0), juce::Colour (0xff262626) };
}

void applyButtonColours (juce::Component& button)
{
    const auto colours = MonitorButtonColours::forScheme (shared::ui::TeskLookAndFeel::isDefaultLookAndFeelLight());

    button.setColour (juce::TextButton::buttonColourId, colours.background);
    button.setColour (juce::TextButton::buttonOnColourId, colours.backgroundOn);
    button.setColour (juce::TextButton::textColourOffId, colours.text);
    button.setColour (juce::TextButton::textColourOnId, colours.textOn);
}

void setComponentStyle (juce::Button& button, shared::ui::ButtonStyle style)
{
    shared::ui::setStyle (button, style);
    applyButtonColours (button);
}

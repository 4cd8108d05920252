/*
 * Paints a round toggle from its size, the look-and-feel colours, the toggle state and whether it
 * is enabled; hover and press make no difference.
 */
#include "control_app/panels/system/RadioButton.h"

#include "shared/gui/colours/ButtonColourIds.h"

RadioButton::RadioButton (const juce::String& name) : juce::Button (name)
{
    setToggleable (true);
}

void RadioButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto colour = [this] (int id)
    {
        const auto c = findColour (id);
        return isEnabled() ? c : c.withAlpha (0.5f);
    };

    const auto w = (float) getWidth(), h = (float) getHeight();
    // Held 1 px in, so the 1 px ring along its edge is not clipped.
    const juce::Rectangle<float> disc (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    g.setColour (colour (juce::ComboBox::backgroundColourId));
    g.fillEllipse (disc);
    g.setColour (colour (shared::ui::radioRingColourId));
    g.drawEllipse (disc, 1.0f);

    if (getToggleState())
    {
        g.setColour (colour (juce::ComboBox::textColourId));
        g.fillEllipse (w / 4.0f, h / 4.0f, w / 2.0f, h / 2.0f);
    }
}

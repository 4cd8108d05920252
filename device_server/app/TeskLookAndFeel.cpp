#include "device_server/app/TeskLookAndFeel.h"

TeskLookAndFeel::TeskLookAndFeel()
    : shared::ui::TeskLookAndFeel (getCommonPalette())
{
}

const std::vector<shared::ui::TeskLookAndFeel::PaletteEntry>& TeskLookAndFeel::getCommonPalette()
{
    static const std::vector<PaletteEntry> palette {
        { compactMeterBackgroundColourId, 0xff141414 },
        { meterLowerZoneColourId, 0xfff2f2f2 },
        { meterOverZoneColourId, 0xffc20000 },
        { 0x2000008, 0xff2d82d7 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::ListBox::backgroundColourId, 0xff1c1c1c },
        { juce::ListBox::textColourId, 0xfff2f2f2 },
        { juce::AlertWindow::outlineColourId, 0x00000000 }
    };

    return palette;
}

juce::Typeface::Ptr TeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Path TeskLookAndFeel::getTickShape (float height)
{
    return juce::LookAndFeel_V4::getTickShape (height);
}

juce::Font TeskLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (getStyle (button) != 1)
        return shared::ui::TeskLookAndFeel::getTextButtonFont (button, buttonHeight);

    auto font = juce::Font (juce::jmin (0.53f * (float) buttonHeight, 18.0f)).withTypefaceStyle (regularStyle);
    return button.getButtonText().length() > 1 ? font.withExtraKerningFactor (0.13f) : font;
}

juce::Font TeskLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin (0.85f * (float) box.getHeight(), 16.0f)).withExtraKerningFactor (0.08f);
}

void TeskLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                            bool highlighted, bool down)
{
    if (getStyle (button) != 1)
        return shared::ui::TeskLookAndFeel::drawButtonBackground (g, button, backgroundColour, highlighted, down);

    const auto area = button.getLocalBounds().toFloat().reduced (1.0f);

    if (area.isEmpty())
        return;

    auto fill = backgroundColour;

    if (down)
        fill = fill.interpolatedWith (fill.contrasting (1.0f), 0.2f);
    else if (highlighted)
        fill = fill.interpolatedWith (fill.contrasting (1.0f), 0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, area.getHeight() / 2.0f);
    g.setColour (button.findColour (outlineColourId));
    g.drawRoundedRectangle (area, area.getHeight() / 2.0f, 1.0f);
}

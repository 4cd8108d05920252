#pragma once

#include "shared/gui/TeskLookAndFeel.h"

/** The device server's older variant of the program's look-and-feel, for its alerts and tray menu:
    its own colour tables, the framework's default typeface and tick (nothing embedded), and its
    own sizes for alert buttons ("style" 1) and combo-box text.
*/
class TeskLookAndFeel : public shared::ui::TeskLookAndFeel
{
public:
    static const std::vector<PaletteEntry>& getCommonPalette();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Path getTickShape (float height) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

protected:
    TeskLookAndFeel();
};

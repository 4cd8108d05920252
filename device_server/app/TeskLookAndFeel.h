#pragma once

#include "shared/gui/TeskLookAndFeel.h"

#include <vector>

namespace deviceserver
{
    /** The device server's older variant of the program's look-and-feel, for its alerts and tray menu:
        the framework's default typeface and tick (nothing embedded), its own sizes for alert buttons
        (ButtonStyle::outlinedPill) and combo-box text, and palettes that are the control program's with a
        few colours of their own.

        Its palettes are made with makePalette: a scheme's palette from shared/gui, with this variant's
        overrides, and without the ids the server's tables never had.
    */
    class TeskLookAndFeel : public shared::ui::TeskLookAndFeel
    {
    public:
        /** The colours both server schemes set differently from the control program's, or in addition. */
        static const shared::ui::Palette& getCommonOverrides();

        /** Ids the control program's palettes set and the server's do not: they keep LookAndFeel_V4's
            colour, or none for the program's own ids.
        */
        static const std::vector<int>& getUnsetColourIds();

        /** The control program's palette with the common overrides, then the scheme's, without the unset ids. */
        static shared::ui::Palette makePalette (const shared::ui::Palette& programPalette,
                                                const shared::ui::Palette& schemeOverrides);

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
        juce::Path getTickShape (float height) override;

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;

    protected:
        explicit TeskLookAndFeel (const shared::ui::Palette& palette);
    };
}

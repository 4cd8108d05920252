/*
 * Merges the palettes for the server's two schemes and replaces some of the shared look-and-feel's
 * fonts and drawing. A scheme passes its shared palette and its own table through makePalette, and
 * the result reaches the shared base class through the constructor. The button overrides act on
 * the outlinedPill style and hand other styles to the shared class, while the typeface and tick
 * overrides go past it to JUCE.
 */
#include "device_server/app/TeskLookAndFeel.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/colours/ColourIds.h"
#include "shared/gui/drawing/FontStyles.h"

namespace deviceserver
{
    using namespace shared::ui;

    TeskLookAndFeel::TeskLookAndFeel (const Palette& palette)
        : shared::ui::TeskLookAndFeel (palette)
    {
        // JUCE takes the first of several families that is installed (Liberation Sans, which comes with
        // Chromium, before DejaVu Sans): the server's windows keep one look whatever else is installed.
        setDefaultSansSerifTypefaceName ("DejaVu Sans");
    }

    const Palette& TeskLookAndFeel::getCommonOverrides()
    {
        // Alpha 0 makes the alert window's outline invisible.
        static const Palette overrides {
            { compactMeterBackgroundColourId,       0xff141414 },
            { legacyAccentColourId,                 0xff2d82d7 },
            { juce::AlertWindow::outlineColourId,   0x00000000 }
        };

        return overrides;
    }

    const std::vector<int>& TeskLookAndFeel::getUnsetColourIds()
    {
        // The server's tables predate these.
        static const std::vector<int> ids {
            juce::TabbedComponent::backgroundColourId,
            accentColourId, headerBandColourId,
            eqGridColourId, eqGridLabelColourId,
            faderTrackAboveColourId, faderTrackBelowColourId, faderThumbColourId,
            mixerBackgroundColourId, stereoLinkColourId, mixerLineColourId, mainMixColourId, cueMixAColourId, cueMixBColourId,
            mixerMeterValueBackgroundColourId, mixNameTextColourId, mixHeaderBackgroundColourId,
            meterHistoryBackgroundColourId, meterHistoryTopColourId, meterHistoryBottomColourId
        };

        return ids;
    }

    Palette TeskLookAndFeel::makePalette (const Palette& programPalette, const Palette& schemeOverrides)
    {
        // The inner call lays the common colours over the program's, the outer one the scheme's
        // over both, so an id in both tables gets the scheme's colour. Neither the common table
        // nor the two schemes' tables set an id from the unset list; an id added to both would ask
        // for a colour and its removal at once.
        return withOverrides (withOverrides (programPalette, getCommonOverrides()), schemeOverrides, getUnsetColourIds());
    }

    juce::Typeface::Ptr TeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
    {
        // Skipping the shared class lets JUCE apply the default sans-serif name set in the
        // constructor.
        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }

    juce::Path TeskLookAndFeel::getTickShape (float height)
    {
        return juce::LookAndFeel_V4::getTickShape (height);
    }

    juce::Font TeskLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        if (getStyle (button) != ButtonStyle::outlinedPill)
            return shared::ui::TeskLookAndFeel::getTextButtonFont (button, buttonHeight);

        // The text grows with the button up to a cap: a height of 30 gives 15.9, and from 34 on
        // (0.53 * 34 = 18.02) it stays at 18.
        auto font = juce::Font (juce::jmin (0.53f * (float) buttonHeight, 18.0f)).withTypefaceStyle (FontStyles::regular);
        // A single character has no neighbour to be spaced from; the extra advance would only push
        // it off centre.
        return button.getButtonText().length() > 1 ? font.withExtraKerningFactor (0.13f) : font;
    }

    juce::Font TeskLookAndFeel::getComboBoxFont (juce::ComboBox& box)
    {
        // The cap takes effect from a height of 19 (0.85 * 19 = 16.15); a height of 18 gives 15.3.
        return juce::Font (juce::jmin (0.85f * (float) box.getHeight(), 16.0f)).withExtraKerningFactor (0.08f);
    }

    void TeskLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                bool highlighted, bool down)
    {
        if (getStyle (button) != ButtonStyle::outlinedPill)
            return shared::ui::TeskLookAndFeel::drawButtonBackground (g, button, backgroundColour, highlighted, down);

        // The server's alert buttons mix towards black or white rather than overlaying it.
        const auto area = button.getLocalBounds().toFloat().reduced (1.0f);

        // The inset takes 2 pixels off each dimension, so a button at most 2 pixels wide or high
        // has nothing to draw.
        if (area.isEmpty())
            return;

        auto fill = backgroundColour;

        // Pressed is tested first because a pressed button is usually hovered too. On the dark
        // 0x22 (34) the contrast is white: pressing gives about 34 + 0.2 * 221 = 78, hovering
        // about 56.
        if (down)
            fill = fill.interpolatedWith (fill.contrasting (1.0f), 0.2f);
        else if (highlighted)
            fill = fill.interpolatedWith (fill.contrasting (1.0f), 0.1f);

        g.setColour (fill);
        g.fillRoundedRectangle (area, area.getHeight() / 2.0f);
        g.setColour (button.findColour (outlineColourId));
        // The 1 pixel line is centred on the edge and reaches half a pixel outside it, which the
        // inset above leaves room for.
        g.drawRoundedRectangle (area, area.getHeight() / 2.0f, 1.0f);
    }
}

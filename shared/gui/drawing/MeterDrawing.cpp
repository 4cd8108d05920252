/*
 * Draws the lit bar of a meter and the texts of its scale, and tells when the lit part has entered
 * the top zone. Both zone methods walk the same list from the bottom up and turn a threshold into
 * pixels by the same truncation, so a number changes colour at exactly the pixel where the bar
 * does. That requires zones sorted by rising threshold.
 */
#include "shared/gui/drawing/MeterDrawing.h"

#include "shared/gui/colours/MeterColourIds.h"

#include <cmath>

namespace shared::ui
{
    const std::vector<MeterDrawing::Zone>& MeterDrawing::getStandardZones()
    {
        static const std::vector<Zone> zones { { 0.92f, meterLowerZoneColourId }, { 1.0f, meterOverZoneColourId } };
        return zones;
    }

    // With 100 pixels, 95 lit and the standard zones, the first zone fills the lowest 92, the
    // second the next 3, and the top 5 stay unlit. A lit height of 0 or less leaves the whole bar
    // unlit.
    void MeterDrawing::drawBar (juce::Graphics& g, const juce::Component& meter, juce::Rectangle<int> bar,
                                                       int litHeight, const std::vector<Zone>& zones, juce::Colour unlit)
    {
        const auto h = bar.getHeight();
        auto remaining = h;
        auto from = 0;

        for (const auto& zone : zones)
        {
            const auto to = (int) ((float) h * zone.threshold);

            if (litHeight <= from)
                break;

            g.setColour (meter.findColour (zone.colourId));
            // `remaining` counts the rows still free at the top; the limit keeps a segment from
            // running past the bar's upper edge.
            const auto segment = juce::jmin (juce::jmin (to, litHeight) - from, remaining);
            g.fillRect (bar.getX(), bar.getY() + remaining - segment, bar.getWidth(), segment);
            remaining -= segment;
            from = to;
        }

        g.setColour (unlit);
        g.fillRect (bar.getX(), bar.getY(), bar.getWidth(), remaining);
    }

    // Only the start of the last zone decides: of 100 pixels with the standard zones, 92 lit give
    // no colour and 93 give the top one. An empty list gives none, and must be caught before
    // back() is called.
    std::optional<juce::Colour> MeterDrawing::getTopZoneColourWhenLit (const juce::Component& meter, int barHeight, int litHeight,
                                                                       const std::vector<Zone>& zones)
    {
        auto from = 0;

        for (const auto& zone : zones)
        {
            if (litHeight <= from)
                return std::nullopt;

            from = (int) ((float) barHeight * zone.threshold);
        }

        if (zones.empty())
            return std::nullopt;

        return meter.findColour (zones.back().colourId);
    }

    void MeterDrawing::drawScaleMarkText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font)
    {
        g.setFont (font);
        const juce::juce_wchar infinity = 0x221e;

        if (! text.containsChar (infinity))
        {
            g.drawFittedText (text, area, juce::Justification::centred, 1);
            return;
        }

        const auto before = text.upToFirstOccurrenceOf (juce::String::charToString (infinity), false, false);
        const auto beforeWidth = font.getStringWidthFloat (before);
        const auto signWidth = font.getStringWidthFloat ("0") * 1.4f;
        const auto signHeight = font.getHeight() * 0.3f;

        // The minus sign's glyph runs to its advance's edge: without a gap the loops would touch it.
        const auto gap = font.getHeight() * 0.12f;
        // Text, gap and sign are centred as one group, so x starts half their total width left of
        // the middle.
        auto x = (float) area.getCentreX() - (beforeWidth + gap + signWidth) / 2.0f;
        const auto centreY = (float) area.getCentreY();

        g.drawText (before, juce::Rectangle<float> (x, (float) area.getY(), beforeWidth, (float) area.getHeight()),
                    juce::Justification::centred, false);
        x += beforeWidth + gap;

        // Two loops side by side, touching in the middle.
        juce::Path sign;
        sign.addEllipse (x, centreY - signHeight / 2.0f, signWidth / 2.0f, signHeight);
        sign.addEllipse (x + signWidth / 2.0f, centreY - signHeight / 2.0f, signWidth / 2.0f, signHeight);
        // The stroke grows with the font but stays at least 1 thick: a height of 10 would give 0.8
        // and gets 1, a height of 20 gets 1.6.
        g.strokePath (sign, juce::PathStrokeType (juce::jmax (1.0f, font.getHeight() * 0.08f)));
    }
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace shared::ui
{
    /** How the bar meters draw their bar: zones lit from the bottom up, the rest in an unlit colour. */
    struct MeterDrawing
    {
        /** A zone reaches up to `threshold` of the bar height and is lit in the colour of `colourId`. */
        struct Zone
        {
            float threshold;
            int colourId;
        };

        /** The two zones of every bar meter: the lower 92 % and the top. */
        static const std::vector<Zone>& getStandardZones();

        /** Fills `bar` with `litHeight` pixels lit from the bottom, zone by zone in the colours the meter
            finds for them (so a colour set on the meter wins), and the rest in `unlit`.
        */
        static void drawBar (juce::Graphics& g, const juce::Component& meter, juce::Rectangle<int> bar,
                                                    int litHeight, const std::vector<Zone>& zones, juce::Colour unlit);

        /** The colour of the top zone while the lit part reaches into it, else none: a meter's number turns
            to that colour only above the last threshold.
        */
        static std::optional<juce::Colour> getTopZoneColourWhenLit (const juce::Component& meter, int barHeight, int litHeight,
                                                             const std::vector<Zone>& zones);

        /** Draws a scale mark's text ("-50", or "-∞" for silence) on one line, centred in the area. The
            program's typeface has no infinity sign, so that one is drawn as a path the size of a digit.
        */
        static void drawScaleMarkText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font);
    };
}

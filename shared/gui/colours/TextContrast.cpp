/*
 * Measures the contrast of two colours and shifts a text or mark colour until it stands out from
 * its background. The shift goes towards black or white in small steps, and the first passing step
 * is returned.
 */
#include "shared/gui/colours/TextContrast.h"

#include <cmath>

namespace shared::ui
{
    namespace
    {
        // Channels are made linear before weighting. The weights add up to 1, so black gives 0 and
        // white 1.
        double relativeLuminance (juce::Colour colour)
        {
            const auto linear = [] (juce::uint8 channel)
            {
                const auto c = channel / 255.0;
                return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
            };

            return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
        }
    }

    double contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        // Larger over smaller makes the argument order irrelevant; black on white gives 1.05 /
        // 0.05 = 21.
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    juce::Colour legibleMarkColour (juce::Colour mark, juce::Colour background)
    {
        return legibleTextColour (mark, background, chosenMarkContrast);
    }

    double textContrastFor (const juce::Font& font)
    {
        return font.getHeight() < smallTextHeight ? smallTextContrast : chosenTextContrast;
    }

    juce::Colour legibleTextColour (juce::Colour text, juce::Colour background, double minimumContrast)
    {
        if (contrastRatio (text, background) >= minimumContrast)
            return text;

        const auto towards = contrastRatio (juce::Colours::black, background) > contrastRatio (juce::Colours::white, background)
                               ? juce::Colours::black : juce::Colours::white;

        // Steps of less than one level of a channel, so the text moves no further than it must.
        constexpr int steps = 256;

        for (int step = 1; step < steps; ++step)
        {
            const auto candidate = text.interpolatedWith (towards, (float) step / (float) steps);

            if (contrastRatio (candidate, background) >= minimumContrast)
                return candidate;
        }

        // Reached when no step passes: on mid grey 808080 even black gives only about 5.3, short
        // of smallTextContrast.
        return towards.withAlpha (text.getAlpha());
    }
}

#pragma once

// What tests of the look-and-feels share: one in force as the programs have it, and a component painted
// into an image to look at.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavra::test
{
    /** Makes the look-and-feel the framework default while a test runs, as the programs do. Fonts are
        looked up afresh on both sides: a typeface cached under another default would be used instead.
    */
    struct ScopedDefaultLookAndFeel
    {
        explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& lf)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&lf);
            juce::Typeface::clearTypefaceCache();
        }

        ~ScopedDefaultLookAndFeel()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            juce::Typeface::clearTypefaceCache();
        }

        JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
    };

    /** The component and its children painted into a transparent image of its size. */
    inline juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** How many pixels in the area (the whole image when none is given) match. */
    inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& matches,
                            juce::Rectangle<int> area = { 0, 0, 1 << 20, 1 << 20 })
    {
        area = area.getIntersection (image.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += matches (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }
}

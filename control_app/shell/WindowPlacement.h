#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace UI
{
    /** Where a window opens and how small it may get, worked out from the displays' usable areas alone,
        so the rules hold the same whether the areas come from the desktop or from a test.

        @code
        auto areas = WindowPlacement::getDesktopUsableAreas();
        auto minimum = WindowPlacement::fitMinimumContentSize ({ 1200, 830 }, areas);
        @endcode
    */
    struct WindowPlacement
    {
        /** Room left around a window on the smallest display. */
        static constexpr int displayMargin = 80;

        /** A saved top-left this close to a display's right or bottom edge would leave too little of the
            window on that display to grab.
        */
        static constexpr int edgeMargin = 24;

        static constexpr int defaultWidth = 1024;
        static constexpr int defaultHeight = 720;

        /** The requested minimum, shrunk so that it fits the smallest display less the margin. */
        static juce::Point<int> fitMinimumContentSize (juce::Point<int> requested,
                                                       const juce::Array<juce::Rectangle<int>>& usableAreas);

        /** The size of a window that has none saved: 1024 x 720, or the smallest display less the margin. */
        static juce::Point<int> getDefaultSize (const juce::Array<juce::Rectangle<int>>& usableAreas);

        /** Whether a window whose top-left is here still shows enough of itself on this display. */
        static bool isWithinUsableArea (juce::Point<int> topLeft, juce::Rectangle<int> usableArea);

        /** A window of this size centred on the area (integer halves). One larger than the area keeps its
            top and left edges on it, so that its title and menu bar can still be reached; an empty area
            (no display) leaves the centred place as it is.
        */
        static juce::Rectangle<int> centreOn (juce::Rectangle<int> area, juce::Point<int> size);

        /** The saved bounds where the saved top-left is within the usable area of the display found for it,
            else the saved size centred on the main display (see centreOn).
        */
        static juce::Rectangle<int> getRestoredBounds (juce::Rectangle<int> saved, juce::Rectangle<int> areaOfDisplayAtTopLeft,
                                                       juce::Rectangle<int> mainDisplayArea);

        /** The usable areas of the desktop's displays (none without a display). */
        static juce::Array<juce::Rectangle<int>> getDesktopUsableAreas();

        /** The usable area of the display for the point (the framework's nearest display), else of the
            main display; nothing without a display.
        */
        static std::optional<juce::Rectangle<int>> getDesktopUsableAreaFor (juce::Point<int> point);

        /** The usable area of the main display; nothing without a display. */
        static std::optional<juce::Rectangle<int>> getMainDesktopUsableArea();
    };
}

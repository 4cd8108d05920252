/*
 * Sizes and places windows by plain rectangle arithmetic; only the last three functions ask the
 * desktop for its displays, and their results can be fed to the others. Both size rules go through
 * one helper that shrinks a starting size to the displays. Restoring saved bounds tests the
 * top-left first and falls back to centring. Nothing is stored between calls.
 */
#include "control_app/shell/WindowPlacement.h"

namespace UI
{
    namespace
    {
        // The smallest usable width and height less the margin, each found over all displays.
        juce::Point<int> getSmallestRoom (const juce::Array<juce::Rectangle<int>>& usableAreas, juce::Point<int> start)
        {
            // Width and height shrink separately, so the result may mix displays: 1024 x 720
            // against areas of 1000 x 1400 and 1920 x 700 gives 920 x 620. With no areas the
            // starting size comes back unchanged.
            for (auto area : usableAreas)
            {
                // The inner jmax gives 0 rather than a negative size for a display narrower than
                // the margin.
                start.x = juce::jmin (start.x, juce::jmax (0, area.getWidth() - WindowPlacement::displayMargin));
                start.y = juce::jmin (start.y, juce::jmax (0, area.getHeight() - WindowPlacement::displayMargin));
            }

            return start;
        }
    }

    juce::Point<int> WindowPlacement::fitMinimumContentSize (juce::Point<int> requested,
                                                             const juce::Array<juce::Rectangle<int>>& usableAreas)
    {
        return getSmallestRoom (usableAreas, requested);
    }

    juce::Point<int> WindowPlacement::getDefaultSize (const juce::Array<juce::Rectangle<int>>& usableAreas)
    {
        return getSmallestRoom (usableAreas, { defaultWidth, defaultHeight });
    }

    bool WindowPlacement::isWithinUsableArea (juce::Point<int> topLeft, juce::Rectangle<int> area)
    {
        // The left and top edges count as inside, the far limits do not: on an area 1920 wide
        // starting at 0, x = 1895 passes and 1896 fails. An area of 24 or less either way admits
        // no point.
        return topLeft.x >= area.getX() && topLeft.y >= area.getY()
            && topLeft.x < area.getX() + juce::jmax (0, area.getWidth() - edgeMargin)
            && topLeft.y < area.getY() + juce::jmax (0, area.getHeight() - edgeMargin);
    }

    juce::Rectangle<int> WindowPlacement::centreOn (juce::Rectangle<int> area, juce::Point<int> size)
    {
        juce::Rectangle<int> bounds (area.getX() + (area.getWidth() - size.x) / 2,
                                     area.getY() + (area.getHeight() - size.y) / 2,
                                     size.x, size.y);

        if (area.isEmpty())
            return bounds;

        // A window 1000 high on an area 800 high at y = 0 centres at y = -100 and is moved to 0,
        // so the excess runs off the bottom.
        return bounds.withPosition (juce::jmax (bounds.getX(), area.getX()), juce::jmax (bounds.getY(), area.getY()));
    }

    juce::Rectangle<int> WindowPlacement::getRestoredBounds (juce::Rectangle<int> saved, juce::Rectangle<int> areaOfDisplayAtTopLeft,
                                                             juce::Rectangle<int> mainDisplayArea)
    {
        if (isWithinUsableArea (saved.getPosition(), areaOfDisplayAtTopLeft))
            return saved;

        // Only the saved size survives here, and it is not shrunk to the main display.
        return centreOn (mainDisplayArea, { saved.getWidth(), saved.getHeight() });
    }

    juce::Array<juce::Rectangle<int>> WindowPlacement::getDesktopUsableAreas()
    {
        juce::Array<juce::Rectangle<int>> areas;

        for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
            areas.add (display.userArea);

        return areas;
    }

    std::optional<juce::Rectangle<int>> WindowPlacement::getDesktopUsableAreaFor (juce::Point<int> point)
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (point))
            return display->userArea;

        return getMainDesktopUsableArea();
    }

    std::optional<juce::Rectangle<int>> WindowPlacement::getMainDesktopUsableArea()
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;

        return std::nullopt;
    }
}

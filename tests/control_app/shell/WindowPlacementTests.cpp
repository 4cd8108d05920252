/*
 * Checks the arithmetic that WindowPlacement uses to size and place windows, with plain rectangles
 * for displays, so no real screen is involved. Sizes are first limited to the displays less a
 * margin. A saved position is then either kept or replaced by a centred one, and centring itself
 * is tested with windows larger than their display. The expected values pin the exact limits, so
 * changing a margin means changing these tables.
 */
#include "control_app/shell/WindowPlacement.h"

#include <gtest/gtest.h>

using UI::WindowPlacement;
using Area = juce::Rectangle<int>;
using Size = juce::Point<int>;

namespace
{
    const Area fullHd { 0, 0, 1920, 1080 };
    const Area laptop { 0, 0, 1280, 720 };
    // Has the laptop's size but starts where fullHd ends, which shows whether a calculation
    // respects a display's origin.
    const Area rightOfFullHd { 1920, 0, 1280, 720 };

    struct MinimumCase
    {
        const char* displays;
        juce::Array<Area> areas;
        Size requested, expected;
    };
}

TEST (WindowPlacement, ShrinksTheMinimumContentSizeToTheSmallestDisplayLessTheMargin)
{
    // The margin is 80 pixels in each direction: 1280 x 720 leaves 1200 x 640, so the requested
    // height of 830 drops to 640 while the width of 1200 just fits. On 60 x 50 the difference
    // would be negative and becomes 0.
    const MinimumCase cases[] {
        { "1920 x 1080: the main window's minimum as asked", { fullHd }, { 1200, 830 }, { 1200, 830 } },
        { "1280 x 720: the main window's minimum fits it",   { laptop }, { 1200, 830 }, { 1200, 640 } },
        { "the smallest of two displays decides",             { fullHd, rightOfFullHd }, { 1200, 830 }, { 1200, 640 } },
        { "a display smaller than the margin gives 0",        { Area (0, 0, 60, 50) }, { 1200, 830 }, { 0, 0 } },
        { "no display leaves the request",                    {}, { 1200, 830 }, { 1200, 830 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (WindowPlacement::fitMinimumContentSize (c.requested, c.areas), c.expected) << c.displays;
}

TEST (WindowPlacement, OpensAWindowWithNoSavedSizeAt1024By720OrTheSmallestDisplayLessTheMargin)
{
    EXPECT_EQ (WindowPlacement::getDefaultSize ({ fullHd }), Size (1024, 720));
    // 1024 - 80 = 944 and 768 - 80 = 688, both below the usual 1024 x 720. On the laptop only the
    // height is cut, because 1200 is still wider than 1024.
    EXPECT_EQ (WindowPlacement::getDefaultSize ({ fullHd, Area (0, 0, 1024, 768) }), Size (944, 688));
    EXPECT_EQ (WindowPlacement::getDefaultSize ({ laptop }), Size (1024, 640));
    EXPECT_EQ (WindowPlacement::getDefaultSize ({}), Size (1024, 720));
}

TEST (WindowPlacement, RestoresASavedPositionOnlyWhereEnoughOfTheWindowStaysOnItsDisplay)
{
    struct Case
    {
        const char* what;
        Area saved, displayAtTopLeft, expected;
    };

    // The top-left corner needs at least 25 pixels to the right and bottom edges: 1920 - 1895 = 25
    // is kept, 1920 - 1896 = 24 is not. Being one pixel above the display is already enough to be
    // centred, at (1920 - 1024) / 2 = 448 and (1080 - 720) / 2 = 180.
    const Case cases[] {
        { "inside the display",                        { 100, 50, 1024, 720 },  fullHd, { 100, 50, 1024, 720 } },
        { "x 3000 beyond a 1920-wide display: centred", { 3000, 50, 1024, 720 }, fullHd, { 448, 180, 1024, 720 } },
        { "25 pixels from the right edge: kept",        { 1895, 50, 1024, 720 }, fullHd, { 1895, 50, 1024, 720 } },
        { "24 pixels from the right edge: centred",     { 1896, 50, 1024, 720 }, fullHd, { 448, 180, 1024, 720 } },
        { "24 pixels from the bottom edge: centred",    { 100, 1056, 1024, 720 }, fullHd, { 448, 180, 1024, 720 } },
        { "left of the display: centred",               { -10, 50, 1024, 720 }, fullHd, { 448, 180, 1024, 720 } },
        { "above the display: centred",                 { 100, -1, 1024, 720 }, fullHd, { 448, 180, 1024, 720 } },
        { "on the second display: kept",                { 2000, 100, 800, 600 }, rightOfFullHd, { 2000, 100, 800, 600 } },
        { "centred with its saved size, not the default", { 5000, 0, 1400, 900 }, fullHd, { 260, 90, 1400, 900 } },
    };

    // The saved place is judged against the display at its top-left, not the last argument: x 2000
    // lies beyond fullHd, yet it is kept on the second display.
    for (auto& c : cases)
        EXPECT_EQ (WindowPlacement::getRestoredBounds (c.saved, c.displayAtTopLeft, fullHd), c.expected) << c.what;
}

TEST (WindowPlacement, KeepsTheTopOfAWindowLargerThanItsDisplayOnTheDisplay)
{
    struct Case
    {
        const char* what;
        Area display;
        Size size;
        Area expected;
    };

    // Where the window is larger, half the leftover space is negative and the display's own edge
    // is used instead: below the panel, 27 + (773 - 853) / 2 would be -13, so the top stays at 27.
    // Each direction is handled separately, so a window that is only too tall is still centred
    // across.
    const Case cases[] {
        { "1260 x 840 on 1280 x 800: top at the display's top",  { 0, 0, 1280, 800 },     { 1260, 853 }, { 10, 0, 1260, 853 } },
        { "wider and taller: top-left at the display's",        { 0, 0, 1024, 600 },     { 1260, 853 }, { 0, 0, 1260, 853 } },
        { "on a second display below and right of the first",   { 1920, 1080, 1280, 800 }, { 1260, 853 }, { 1930, 1080, 1260, 853 } },
        { "a display with a panel on top: below the panel",     { 0, 27, 1280, 773 },    { 1000, 853 }, { 140, 27, 1000, 853 } },
        { "a window that fits stays centred",                   { 0, 0, 1920, 1080 },    { 1260, 853 }, { 330, 113, 1260, 853 } },
        { "no display: centred on nothing, as it was",          { 0, 0, 0, 0 },          { 1260, 840 }, { -630, -420, 1260, 840 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (WindowPlacement::centreOn (c.display, c.size), c.expected) << c.what;

    // A saved place off the display is given up for the centred one, with the top on the display.
    EXPECT_EQ (WindowPlacement::getRestoredBounds ({ 10, -20, 1260, 853 }, laptop, laptop), Area (10, 0, 1260, 853));
}

TEST (WindowPlacement, FindsNoRoomForATopLeftOnADisplayNoLargerThanTheEdgeMargin)
{
    const Area sliver { 0, 0, 20, 20 };
    // Even the display's own corner has only 20 pixels to the far edges, fewer than the 25
    // required, so no position can pass. At 25 x 25 exactly that one corner does.
    EXPECT_FALSE (WindowPlacement::isWithinUsableArea ({ 0, 0 }, sliver));
    EXPECT_TRUE (WindowPlacement::isWithinUsableArea ({ 0, 0 }, Area (0, 0, 25, 25)));
}

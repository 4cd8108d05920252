/*
 * Puts images on a window directly, past the component's own painting, and reads the display's
 * pixels back to see what arrived. Each test first lets the message loop run until the window's
 * own black and blue are shown, so that red can only come from a put. Pictures are either put once
 * or kept under a number and put again; after the latter calls the tests flush before they read.
 */
#include "platform/WindowBlit.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/WindowPixels.h"

#include <gtest/gtest.h>

#include <functional>

using tavra::platform::WindowBlit;

namespace
{
    // Opaque because it fills its whole area, and because a put is refused over a component that
    // is not.
    struct Solid : juce::Component
    {
        explicit Solid (juce::Colour c) : colour (c)     { setOpaque (true); }
        void paint (juce::Graphics& g) override          { g.fillAll (colour); }

        juce::Colour colour;
    };

    /** A black window with a blue square at (40, 30), 20 px wide. */
    struct TestWindow : Solid
    {
        TestWindow() : Solid (juce::Colours::black)
        {
            setSize (200, 120);
            addAndMakeVisible (square);
            square.setBounds (40, 30, 20, 20);
            addToDesktop (0);
            setVisible (true);
        }

        Solid square { juce::Colours::blue };
    };

    juce::Image filled (int width, int height, juce::Colour colour)
    {
        // Created without clearing, as the next line sets every pixel anyway.
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    /** The window's pixel as the display shows it, 0xRRGGBB. */
    juce::uint32 shownAt (juce::Component& window, int x, int y)
    {
        const auto shown = tavra::test::shownOnDisplay (window, { x, y, 1, 1 });
        // The mask drops the alpha byte. The value for a failed read has bits above 0xffffff, so
        // it equals no colour.
        return shown.isValid() ? shown.getPixelAt (0, 0).getARGB() & 0xffffffu : 0xdeadbeef;
    }

    constexpr juce::uint32 black = 0x000000, blue = 0x0000ff, red = 0xff0000;

    bool shownAsPainted (TestWindow& window)
    {
        // The square covers x 40 to 59 and y 30 to 49: the first point lies inside it, the second
        // on the black around it.
        return tavra::test::pumpMessagesUntil ([&] { return shownAt (window, 45, 35) == blue && shownAt (window, 30, 25) == black; });
    }
}

TEST (WindowBlit, PutsTheImageOverTheComponentOnTheWindowAtOnce)
{
    TestWindow window;
    ASSERT_TRUE (shownAsPainted (window));

    // Read back before the message loop runs again: no paint can have come between.
    ASSERT_TRUE (WindowBlit::put (window.square, filled (20, 20, juce::Colours::red)));

    // The square's first and last pixels (40 + 19 = 59, 30 + 19 = 49), then the neighbours one
    // pixel outside, so an image shifted or stretched by one pixel shows up.
    EXPECT_EQ (shownAt (window, 40, 30), red);
    EXPECT_EQ (shownAt (window, 59, 49), red);
    EXPECT_EQ (shownAt (window, 39, 30), black) << "nothing beyond the component";
    EXPECT_EQ (shownAt (window, 60, 49), black);
}

TEST (WindowBlit, RefusesWhatWouldNotShowAsTheComponentPaintsIt)
{
    // One reason for refusal: arrange changes the window after it was painted. The image is as
    // wide as the square unless the case says otherwise, so that a case has a single reason.
    struct Case
    {
        const char* what;
        std::function<void (TestWindow&)> arrange;
        int imageWidth = 20;
    };

    const std::vector<Case> cases {
        { "an image of another size", [] (TestWindow&) {}, 21 },
        { "covered in part by a component above it", [] (TestWindow& w)
          {
              // Covers only the corner from (55, 45) to (59, 49) of the square: a partial overlap
              // is enough for a refusal. The parent does not own the cover; the loop at the end of
              // the test deletes it.
              auto* cover = new Solid (juce::Colours::green);
              w.addAndMakeVisible (cover);
              cover->setBounds (55, 45, 10, 10);
          } },
        { "see-through", [] (TestWindow& w) { w.square.setAlpha (0.5f); } },
        { "not opaque", [] (TestWindow& w) { w.square.setOpaque (false); } },
        { "hidden", [] (TestWindow& w) { w.square.setVisible (false); } },
        { "cut by its parent", [] (TestWindow& w) { w.square.setBounds (190, 30, 20, 20); } },
        { "on no window", [] (TestWindow& w) { w.removeFromDesktop(); } },
    };

    for (const auto& c : cases)
    {
        TestWindow window;
        ASSERT_TRUE (shownAsPainted (window)) << c.what;
        c.arrange (window);

        EXPECT_FALSE (WindowBlit::put (window.square, filled (c.imageWidth, 20, juce::Colours::red))) << c.what;

        // A window taken off the desktop has no pixels to read back.
        if (window.isOnDesktop())
        {
            EXPECT_NE (shownAt (window, 45, 35), red) << c.what;
        }

        // Deletes the covers a case added. Child 0 is the square, a member of the window, and must
        // stay; counting down keeps the remaining indices valid, as a deleted child leaves its
        // parent.
        for (int i = window.getNumChildComponents(); --i >= 1;)
            delete window.getChildComponent (i);
    }
}

// A kept picture is sent to the display once: a later put of its number shows what the display kept, with
// no pixels given, until the kept pictures are forgotten; a number kept of none puts nothing.
TEST (WindowBlit, PutsAKeptPictureAgainFromWhatTheDisplayKeeps)
{
    TestWindow window;
    ASSERT_TRUE (shownAsPainted (window));

    WindowBlit blit;
    // Numbers with a gap between them, so that 1 can be tried later as a number below the highest
    // one kept that has no picture.
    constexpr int first = 0, second = 3;
    EXPECT_FALSE (blit.putKept (window.square, first)) << "nothing kept yet";

    ASSERT_TRUE (blit.putAndKeep (window.square, first, filled (20, 20, juce::Colours::red)));
    WindowBlit::flush();
    EXPECT_EQ (shownAt (window, 40, 30), red);
    EXPECT_EQ (shownAt (window, 39, 30), black) << "nothing beyond the component";

    ASSERT_TRUE (blit.putAndKeep (window.square, second, filled (20, 20, juce::Colours::white)));
    WindowBlit::flush();
    EXPECT_EQ (shownAt (window, 59, 49), 0xffffffu);

    // White is on the display at this point and no image is passed, so the red read next has to
    // come from the kept picture.
    ASSERT_TRUE (blit.putKept (window.square, first));
    WindowBlit::flush();
    EXPECT_EQ (shownAt (window, 45, 35), red) << "the kept picture";
    EXPECT_FALSE (blit.putKept (window.square, 1)) << "a number between those kept";

    // What would not show as the component paints it is refused, kept or not.
    window.square.setAlpha (0.5f);
    EXPECT_FALSE (blit.putKept (window.square, first));
    // Undone before the size changes, so that each refusal has one cause.
    window.square.setAlpha (1.0f);
    window.square.setSize (21, 20);
    EXPECT_FALSE (blit.putKept (window.square, first)) << "kept at another size";
    window.square.setSize (20, 20);

    // The component is again as it was when the put succeeded, so the refusal that follows is due
    // to the forgetting alone.
    blit.forgetKept();
    EXPECT_FALSE (blit.putKept (window.square, first));
}

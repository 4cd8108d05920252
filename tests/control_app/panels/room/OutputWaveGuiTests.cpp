#include "tests/control_app/panels/room/RoomTestSupport.h"

#include "tests/support/WindowPixels.h"

#include <gtest/gtest.h>

#include <utility>

using namespace tavra::test;
using namespace tavra::test::room;

namespace
{
    /** The room panel in a window of its own that counts how often anything in it is painted. */
    struct CountingWindow : juce::Component
    {
        explicit CountingWindow (juce::Component& content)
        {
            setSize (content.getWidth(), content.getHeight());
            addAndMakeVisible (content);
            addToDesktop (0);
            setVisible (true);
        }

        ~CountingWindow() override   { removeAllChildren(); }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            clips.add (g.getClipBounds().toString());
            g.fillAll (juce::Colours::black);
        }

        juce::StringArray clips;   // of each paint, to tell an exposure of the whole window from a wave's

        /** Waits until the window has been painted and then until two repaints asked for one after the
            other have been: whatever the display or the window asked for before (the first paint, the
            display's exposure of a new window) has been painted by then.
        */
        void settle()
        {
            ASSERT_TRUE (pumpMessagesUntil ([this] { return paints > 0; }));

            for (int i = 0; i < 2; ++i)
            {
                const auto before = paints;
                repaint();
                ASSERT_TRUE (pumpMessagesUntil ([&] { return paints > before; }));
            }
        }

        int paints = 0;
    };

    /** Paints that frames at 25 a second bring about while one check period (13 frames) runs. */
    int paintsOverFrames (CountingWindow& window, OutputWaveManager& manager)
    {
        window.settle();
        window.paints = 0;

        for (int i = 0; i < 13; ++i)
        {
            manager.stepFrame();
            pumpMessagesUntil ([] { return false; }, 40);
        }

        return window.paints;
    }

    /** Pixels whose colours differ by more than rounding. */
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                differing += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > 6 ? 1 : 0;
            }

        return differing;
    }

    /** Output 0 lit at a steady level in a window of its own, faded in and standing still. */
    struct AStillLitWave : public ::testing::Test
    {
        void SetUp() override
        {
            room.createWaves();
            manager = room.panel.getWaveManager();
            indicator = room.panel.getWaveIndicator (0);
            window = std::make_unique<CountingWindow> (room.panel);
            window->settle();
            values[0] = 30000;

            ASSERT_TRUE (pumpMessagesUntil ([&]
            {
                frame();
                return indicator->getAlpha() >= 1.0f && ! manager->getAnimator().isAnimating (indicator) && indicator->isOpaque();
            }, 10000));
        }

        void frame()
        {
            room.deliverPost (values);
            manager->stepFrame();
            pumpMessagesUntil ([] { return false; }, 40);
        }

        BoundRoomPanel room;
        OutputWaveManager* manager = nullptr;
        OutputWaveIndicator* indicator = nullptr;
        std::unique_ptr<CountingWindow> window;
        std::vector<int> values = std::vector<int> (16, 0);
    };
}

TEST (OutputWaveManager, RepaintsNothingWhileEveryWaveIsFadedOutAndAnimatesALitOne)
{
    BoundRoomPanel room;
    room.createWaves();
    auto& manager = *room.panel.getWaveManager();
    CountingWindow window (room.panel);

    // A busy display server may expose the window once more, late, with a paint of all of it; a panel that
    // paints for its frames paints again in the next period.
    auto stillPaints = paintsOverFrames (window, manager);

    if (stillPaints > 0)
        stillPaints = std::min (stillPaints, paintsOverFrames (window, manager));

    EXPECT_EQ (stillPaints, 0) << "a still room costs no paint";

    std::vector<int> values (16, 0);
    values[0] = 30000;
    room.deliverPost (values);
    EXPECT_GT (paintsOverFrames (window, manager), 5) << "a lit wave moves each frame";
}

TEST_F (AStillLitWave, PaintsOnlyItsOwnPixelsAndLooksAsIfDrawnOverWhatLiesBeneath)
{
    const auto* before = indicator->getFrame();

    // A busy display server may expose the window once more, late, with a paint of all of it: those
    // frames are taken again. A wave that paints for its frames paints again.
    for (int period = 0; period < 2; ++period)
    {
        window->paints = 0;
        window->clips.clear();

        for (int i = 0; i < 13; ++i)
            frame();

        if (window->paints == 0)
            break;
    }

    EXPECT_EQ (window->paints, 0) << "a frame repaints nothing beneath the wave; painted " << window->clips.joinIntoString (", ")
                                  << " of " << window->getLocalBounds().toString();
    EXPECT_NE (indicator->getFrame(), before) << "the wave still moves";
    EXPECT_TRUE (indicator->isOpaque());

    // The same picture as the wave drawn over the window beneath it. Back to back, so that no frame
    // comes between: a paint it did not ask for (the first picture) makes it draw over the window again.
    const auto area = window->getLocalArea (indicator, indicator->getLocalBounds());
    auto overCopy = window->createComponentSnapshot (area);

    if (indicator->isOpaque())   // that picture painted a frame it had asked for; this one it has not
        overCopy = window->createComponentSnapshot (area);

    EXPECT_FALSE (indicator->isOpaque()) << "something else painting its area makes it draw over what lies beneath again";
    EXPECT_EQ (differingPixels (overCopy, window->createComponentSnapshot (area)), 0);

    room.deliverPost (values);
    manager->stepFrame();
    EXPECT_TRUE (indicator->isOpaque()) << "the next frame stands on a new copy";
}

TEST_F (AStillLitWave, ShowsEachFrameOnTheWindowWithoutAnyPaint)
{
    const auto area = window->getLocalArea (indicator, indicator->getLocalBounds());

    // A busy display server may expose the window once more, late, with a paint of all of it or of the
    // wave's area (both seen on a loaded machine): such a frame is taken again, three times at most. A
    // wave that paints for its frames paints in every one of them.
    int framesTakenAgain = 0;

    for (int i = 0; i < 3; ++i)
    {
        window->paints = 0;
        window->clips.clear();
        const auto before = shownOnDisplay (*window, area);
        frame();
        const auto shown = shownOnDisplay (*window, area);

        if (window->paints > 0 && framesTakenAgain < 3)
        {
            ++framesTakenAgain;
            --i;
            continue;
        }

        EXPECT_EQ (window->paints, 0) << "no paint at all; painted " << window->clips.joinIntoString (", ");
        ASSERT_TRUE (shown.isValid());
        EXPECT_GT (differingPixels (before, shown), 0) << "the wave moved on the window";

        // What the window shows is the frame drawn over what lies beneath (painting the picture
        // makes it draw over the window again: the last comparison of the three).
        if (i == 2)
        {
            EXPECT_EQ (differingPixels (shown, window->createComponentSnapshot (area)), 0);
        }
    }
}

TEST (OutputWaveManager, ALitWaveMovesWithItsWindowsRefreshesAtItsFrameRateAndNotWithoutAWindow)
{
    BoundRoomPanel room;
    room.createWaves();
    auto& manager = *room.panel.getWaveManager();
    std::vector<int> values (16, 0);
    values[0] = 30000;

    // Lit for a whole second: the level goes on arriving as the device reports it.
    const auto framesOverASecond = [&]
    {
        const auto first = manager.getFrameIndex();
        int stepped = 0, last = first;

        for (int i = 0; i < 5; ++i)
        {
            room.deliverPost (values);
            pumpMessagesUntil ([] { return false; }, 200);
            stepped += (manager.getFrameIndex() - last + manager.getNumFrames()) % manager.getNumFrames();
            last = manager.getFrameIndex();
        }

        return stepped;
    };

    EXPECT_EQ (framesOverASecond(), 0) << "on no window";
    EXPECT_TRUE (manager.isAnimating());

    CountingWindow window (room.panel);
    window.settle();
    const auto stepped = framesOverASecond();
    EXPECT_GE (stepped, 10);
    EXPECT_LE (stepped, 26) << "25 frames a second, not one a refresh";
}

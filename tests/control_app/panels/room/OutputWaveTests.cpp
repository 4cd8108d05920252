#include "tests/control_app/panels/room/RoomTestSupport.h"

#include "shared/gui/colours/TextContrast.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::room;

namespace
{
    void tick (OutputWaveManager& manager, int times)
    {
        for (int i = 0; i < times; ++i)
            manager.stepFrame();
    }

    /** Ticks until the next fade check has run (13 ticks of 40 ms are the first beyond 500 ms). */
    void tickThroughCheck (OutputWaveManager& manager)   { tick (manager, 13); }

    struct Waves
    {
        Waves()
        {
            room.createWaves();
            manager = room.panel.getWaveManager();
        }

        OutputWaveIndicator& indicator (int i)   { return *room.panel.getWaveIndicator (i); }

        BoundRoomPanel room;
        OutputWaveManager* manager = nullptr;
    };
}

TEST (OutputWaveManager, TurnsMeterValuesIntoDecibels)
{
    const std::vector<std::pair<int, double>> cases { { 65535, 0.0 }, { 32767, -6.02 }, { 33, -65.96 }, { 32, -66.23 }, { 1, -96.33 }, { 0, -128.0 }, { -5, -128.0 } };

    for (const auto& [value, db] : cases)
        EXPECT_NEAR (OutputWaveManager::toDecibels (value), db, 0.01) << value;
}

TEST (OutputWaveManager, LightsAWaveAboveMinus66DbWithinTheLastHalfSecondAndFadesItOutAfter)
{
    Waves waves;
    ASSERT_EQ (waves.room.panel.getNumWaveIndicators(), 16);
    auto& manager = *waves.manager;

    // 33 (-65.96 dB) lights its wave at the next check; 32 (-66.2 dB) never does.
    std::vector<int> values (16, 0);
    values[0] = 33;
    values[1] = 32;
    waves.room.deliverPost (values);

    tick (manager, 12);   // 480 ms: no check yet
    EXPECT_EQ (waves.indicator (0).getFadeTarget(), 0.0f);
    tick (manager, 1);    // 520 ms
    EXPECT_EQ (waves.indicator (0).getFadeTarget(), 1.0f);
    EXPECT_EQ (waves.indicator (1).getFadeTarget(), 0.0f);
    EXPECT_TRUE (manager.getAnimator().isAnimating (&waves.indicator (0)));
    EXPECT_FALSE (manager.getAnimator().isAnimating (&waves.indicator (1)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return waves.indicator (0).getAlpha() == 1.0f; }));

    // While the signal goes on the wave stays, whether its level comes again or only held (levels
    // come only when they change).
    for (int check = 0; check < 3; ++check)
    {
        waves.room.deliverPost (values);
        tickThroughCheck (manager);
        EXPECT_EQ (waves.indicator (0).getFadeTarget(), 1.0f);
    }

    for (int check = 0; check < 3; ++check)
    {
        tickThroughCheck (manager);
        EXPECT_EQ (waves.indicator (0).getFadeTarget(), 1.0f);
    }

    // After it stops, the first check more than 500 ms later fades it out over 220 ms.
    waves.room.deliverPost (std::vector<int> (16, 0));
    tickThroughCheck (manager);
    EXPECT_EQ (waves.indicator (0).getFadeTarget(), 0.0f);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return waves.indicator (0).getAlpha() == 0.0f; }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 150.0);
    EXPECT_EQ (waves.indicator (1).getFadeTarget(), 0.0f);
}

TEST (OutputWaveManager, RunsFramesOnlyWhileAWaveIsLitFadingOrDue)
{
    Waves waves;
    auto& manager = *waves.manager;

    tick (manager, 1);
    EXPECT_FALSE (manager.isAnimating()) << "a quiet room";

    std::vector<int> values (16, 0);
    values[3] = 30000;
    waves.room.deliverPost (values);
    EXPECT_TRUE (manager.isAnimating()) << "a level waits for the next check";

    tickThroughCheck (manager);
    EXPECT_EQ (waves.indicator (3).getFadeTarget(), 1.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return waves.indicator (3).getAlpha() == 1.0f; }));
    tick (manager, 1);
    EXPECT_TRUE (manager.isAnimating()) << "a lit wave moves";

    // Silence: the next check fades it out, and once it is out the frames stop.
    waves.room.deliverPost (std::vector<int> (16, 0));
    tickThroughCheck (manager);
    EXPECT_EQ (waves.indicator (3).getFadeTarget(), 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return waves.indicator (3).getAlpha() == 0.0f; }));
    tick (manager, 1);
    EXPECT_FALSE (manager.isAnimating());
}

TEST (OutputWaveManager, StepsThroughFortyFramesAndPointsEachIndicatorAtItsColoursFrame)
{
    Waves waves;
    auto& manager = *waves.manager;
    EXPECT_EQ (manager.getNumFrames(), 40);
    EXPECT_EQ (manager.getFrameSize(), juce::Point<int> (18, 18));

    for (int colour = 0; colour < OutputWaveManager::numColours; ++colour)
        EXPECT_EQ (manager.getFrames (colour).size(), 40u) << colour;

    for (int step = 1; step <= 41; ++step)
    {
        tick (manager, 1);
        EXPECT_EQ (manager.getFrameIndex(), step % 40);
        EXPECT_EQ (waves.indicator (3).getFrame(), &manager.getFrames (waves.indicator (3).getColourIndex())[(size_t) (step % 40)]);
    }

    // The bars are drawn in the colour of the list, and move from frame to frame.
    const auto& first = manager.getFrames (3)[0];
    const auto& fifth = manager.getFrames (3)[5];
    auto coloured = 0, differing = 0;

    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
        {
            const auto pixel = first.getPixelAt (x, y);
            coloured += pixel.getAlpha() == 255 && pixel.withAlpha (1.0f) == juce::Colour (0xff00a177) ? 1 : 0;
            differing += pixel != fifth.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_GT (coloured, 10);
    EXPECT_GT (differing, 0);
}

TEST (OutputWaveManager, GivesASoloedOutputsWaveItsGroupColourAndOthersAColourThatStandsOutOnTheirDot)
{
    const std::vector<std::pair<int, juce::uint32>> colours {
        { 0, 0xff7c63f7 }, { 1, 0xff2d82d7 }, { 2, 0xff572c7a }, { 3, 0xff00a177 }, { 4, 0xff572c7a },
        { OutputWaveIndicator::lightColourIndex, 0xffffffff }, { OutputWaveIndicator::darkColourIndex, 0xff262626 }, { 9, 0xffffffff }
    };

    for (const auto& [index, colour] : colours)
        EXPECT_EQ (OutputWaveManager::getColour (index), juce::Colour (colour)) << index;

    Waves waves;
    auto& manager = *waves.manager;
    waves.room.button (0).setSelected (false, juce::dontSendNotification);

    // What a wave is drawn over: the lit dot, the unlit one, or (soloed) the panel inside the ring.
    const auto standsOut = [&] (int index, juce::Colour beneath)
    {
        return shared::ui::contrastRatio (OutputWaveManager::getColour (waves.indicator (index - 1).getColourIndex()), beneath)
               >= shared::ui::visibleMarkContrast;
    };

    // Output per group: L (fronts 2), SUB (subs 3), LS (sides 1), LTF (heights 0).
    for (const auto& [index, group] : std::vector<std::pair<int, int>> { { 1, 2 }, { 4, 3 }, { 5, 1 }, { 11, 0 } })
    {
        auto& button = waves.room.button (index - 1);
        auto& indicator = waves.indicator (index - 1);
        EXPECT_TRUE (standsOut (index, button.findColour (juce::TextButton::buttonOnColourId))) << index;

        setValue (waves.room.device, index, "Solo", true);
        const auto panel = button.findColour (juce::ResizableWindow::backgroundColourId, true);

        if (shared::ui::contrastRatio (OutputWaveManager::getColour (group), panel) >= shared::ui::chosenMarkContrast)
        {
            EXPECT_EQ (indicator.getColourIndex(), group) << index;
        }

        EXPECT_TRUE (standsOut (index, panel)) << index;
        tick (manager, 1);
        EXPECT_EQ (indicator.getFrame(), &manager.getFrames (indicator.getColourIndex())[(size_t) manager.getFrameIndex()]) << index;

        // Muted as well, unselected: the mute shows, so the wave is drawn over the unlit dot again.
        setValue (waves.room.device, index, "Mute", true);
        EXPECT_TRUE (standsOut (index, button.findColour (juce::TextButton::buttonColourId))) << index;
        setValue (waves.room.device, index, "Mute", false);
        setValue (waves.room.device, index, "Solo", false);
    }

    // Waves made while an output is soloed start in its colour.
    setValue (waves.room.device, 4, "Solo", true);
    waves.room.createWaves();
    EXPECT_EQ (waves.room.panel.getWaveIndicator (3)->getColourIndex(), 3);
}

TEST (OutputWaveManager, RendersAgainAtANewScaleOrSizeAndDrawsNothingBelow8Pixels)
{
    Waves waves;
    auto& manager = *waves.manager;
    auto& indicator = waves.indicator (0);
    EXPECT_EQ (indicator.getBounds().getWidth(), 18);   // 60 x 0.3

    juce::Component window;
    manager.scalingChanged (window, 1.5f);
    EXPECT_EQ (manager.getFrameSize(), juce::Point<int> (27, 27));
    EXPECT_EQ (manager.getNumFrames(), 40);
    EXPECT_EQ (manager.getFrames (2)[0].getWidth(), 27);
    EXPECT_EQ (indicator.getFrame()->getWidth(), 27);

    // A narrower panel shrinks the cells and the waves with them.
    waves.room.panel.setSize (270, 700);   // u = 60 x 160 / 300 = 32, waves 9 wide
    EXPECT_EQ (indicator.getWidth(), 9);
    EXPECT_EQ (manager.getFrameSize(), juce::Point<int> (13, 13));
    manager.scalingChanged (window, 1.0f);
    EXPECT_EQ (manager.getFrameSize(), juce::Point<int> (9, 9));
    EXPECT_EQ (manager.getNumFrames(), 40);

    waves.room.panel.setSize (240, 700);   // u = 60 x 130 / 300 = 26, waves 7 wide
    EXPECT_EQ (manager.getFrameSize(), juce::Point<int> (7, 7));
    EXPECT_EQ (manager.getNumFrames(), 0);
    EXPECT_EQ (indicator.getFrame(), nullptr);
    tick (manager, 41);   // stepping with no frames is harmless
    EXPECT_EQ (indicator.getFrame(), nullptr);
}

TEST (OutputWaveManager, TakesTheScaleOfTheWindowsScalingWatcher)
{
    BoundRoomPanel room;
    juce::Component window;
    auto scale = 2.0f;
    ScalingWatcher watcher (window, [] (float) {}, [&] (juce::Point<int>) { return std::optional<float> (scale); });
    window.setBounds (0, 0, 100, 100);   // the watcher looks the display up as the window moves
    window.setBounds (10, 0, 100, 100);
    ASSERT_EQ (watcher.getCurrentScale(), 2.0f);

    room.panel.setScalingWatcher (&watcher);
    room.createWaves();
    EXPECT_EQ (room.panel.getWaveManager()->getFrameSize(), juce::Point<int> (36, 36));

    scale = 1.5f;   // the window moves to another display
    window.setBounds (20, 0, 100, 100);
    EXPECT_EQ (room.panel.getWaveManager()->getFrameSize(), juce::Point<int> (27, 27));

    room.panel.clear();
    room.panel.setScalingWatcher (nullptr);
}

TEST (OutputWaveManager, HearsOnlyItsOwnDevicesPostMeters)
{
    Waves waves;
    auto& room = waves.room;
    std::vector<int> loud (16, 65535);

    room.meterClient.deliver (room.nodeUid, room.deviceKey + 1, { levels (loud), levels (loud) });
    room.meterClient.deliver (room.nodeUid + 1, room.deviceKey, { levels (loud), levels (loud) });
    room.meterClient.deliver (room.nodeUid, room.deviceKey, { levels (loud), levels ({}) });   // loud pre, silent post
    tickThroughCheck (*waves.manager);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (waves.indicator (i).getFadeTarget(), 0.0f) << i;

    room.deliverPost (loud);
    tickThroughCheck (*waves.manager);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (waves.indicator (i).getFadeTarget(), 1.0f) << i;
}

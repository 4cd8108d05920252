#include "tests/control_app/panels/room/RoomTestSupport.h"

#include <gtest/gtest.h>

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

        void paint (juce::Graphics& g) override   { ++paints; g.fillAll (juce::Colours::black); }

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
            manager.timerCallback();
            pumpMessagesUntil ([] { return false; }, 40);
        }

        return window.paints;
    }
}

TEST (OutputWaveManager, RepaintsNothingWhileEveryWaveIsFadedOutAndAnimatesALitOne)
{
    BoundRoomPanel room;
    room.createWaves();
    auto& manager = *room.panel.getWaveManager();
    CountingWindow window (room.panel);

    EXPECT_EQ (paintsOverFrames (window, manager), 0) << "a still room costs no paint";

    std::vector<int> values (16, 0);
    values[0] = 30000;
    room.deliverPost (values);
    EXPECT_GT (paintsOverFrames (window, manager), 5) << "a lit wave moves each frame";
}

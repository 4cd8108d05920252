/*
 * Checks that a watcher reports a component's display scale when a move takes it to a display with
 * another scale, and stays quiet otherwise. The display lookup is passed in as a function, so no
 * real screens are needed. Tests move or resize the window and compare what reached the callback
 * and the listeners.
 */
#include "control_app/widgets/ScalingWatcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Two displays side by side: 100 % left of x 1920, 150 % from there on. */
    std::optional<float> twoDisplays (juce::Point<int> p)
    {
        return p.x < 1920 ? 1.0f : 1.5f;
    }

    struct RecordingListener : ScalingWatcher::Listener
    {
        void scalingChanged (juce::Component& component, const float& scale) override
        {
            watched = &component;
            scales.push_back (scale);
        }

        juce::Component* watched = nullptr;
        std::vector<float> scales;
    };

    // The member order matters: the watcher refers to the window, and its callback writes to the
    // vector, so both are declared before it and outlive it.
    class WindowOnTwoDisplays : public testing::Test
    {
    protected:
        WindowOnTwoDisplays()
        {
            // The watcher already exists here, but the window stays left of 1920, so the scale
            // remains 1.0 and nothing is recorded before a test begins.
            window.setBounds (100, 100, 800, 600);
            watcher.addListener (&listener);
        }

        ~WindowOnTwoDisplays() override
        {
            // The listener is declared last and destroyed first, so it has to be taken off the
            // watcher while both still exist.
            watcher.removeListener (&listener);
        }

        juce::Component window;
        std::vector<float> callbacks;
        ScalingWatcher watcher { window, [this] (float s) { callbacks.push_back (s); }, twoDisplays };
        RecordingListener listener;
    };
}

TEST_F (WindowOnTwoDisplays, ReportsAMoveToTheOtherScaleOnceToTheCallbackAndTheListeners)
{
    // All three steps end beyond 1920, but only the first changes the scale, from 1.0 to 1.5, so
    // one report is expected.
    window.setTopLeftPosition (2000, 100);
    window.setTopLeftPosition (2100, 200);
    window.setSize (900, 700);

    EXPECT_EQ (callbacks, std::vector<float> { 1.5f });
    EXPECT_EQ (listener.scales, std::vector<float> { 1.5f });
    EXPECT_EQ (listener.watched, &window);
    EXPECT_FLOAT_EQ (watcher.getCurrentScale(), 1.5f);

    window.setTopLeftPosition (0, 0);
    EXPECT_EQ (callbacks, (std::vector<float> { 1.5f, 1.0f }));
}

TEST_F (WindowOnTwoDisplays, ReportsNothingForMovesWithinTheDisplay)
{
    // The window reaches at most x 1300 here, so no part of it comes near the border at 1920.
    window.setTopLeftPosition (300, 300);
    window.setSize (1000, 500);

    EXPECT_TRUE (callbacks.empty());
    EXPECT_TRUE (listener.scales.empty());
    EXPECT_FLOAT_EQ (watcher.getCurrentScale(), 1.0f);
}

TEST_F (WindowOnTwoDisplays, KeepsItsScaleWhereNoDisplayIsFound)
{
    // This second watcher shares the window and the vector, so a report of its own would show up
    // as an additional entry.
    ScalingWatcher nowhere { window, [this] (float s) { callbacks.push_back (s); }, [] (juce::Point<int>) { return std::optional<float>(); } };
    window.setTopLeftPosition (5000, 5000);

    EXPECT_FLOAT_EQ (nowhere.getCurrentScale(), 1.0f);
    EXPECT_EQ (callbacks, std::vector<float> { 1.5f }); // from the first watcher only
}

TEST_F (WindowOnTwoDisplays, LetsAListenerRemoveItselfWhileItIsBeingNotified)
{
    struct LeavingListener : ScalingWatcher::Listener
    {
        explicit LeavingListener (ScalingWatcher& w) : watcher (w) {}
        void scalingChanged (juce::Component&, const float&) override { ++calls; watcher.removeListener (this); }
        ScalingWatcher& watcher;
        int calls = 0;
    } leaving { watcher };

    watcher.addListener (&leaving);
    // Both moves cross the border. The listener that stays gets 1.5 and 1.0; the one that leaves
    // during the first report must count 1.
    window.setTopLeftPosition (2000, 0);
    window.setTopLeftPosition (0, 0);

    EXPECT_EQ (leaving.calls, 1);
    EXPECT_EQ (listener.scales, (std::vector<float> { 1.5f, 1.0f }));
}

/*
 * Checks that the tab polls the state file only while some part of it is in view. The fixture
 * nests the tab in a panel and a window, and the tests hide, move or resize one of the three and
 * then look at the tab's timer. Coming back into view must also read the file at once, without
 * waiting for a poll.
 */
#include "tests/control_app/panels/system/SystemTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::system;

namespace
{
    // The tab as the system panel holds it: a window, a panel that slides, and a tab inside it.
    struct RemotesTabInAWindow : ::testing::Test
    {
        // Members are destroyed in reverse order, so the tab goes before the panel and window that
        // hold it, and the file goes last.
        TemporaryStateFile stateFile;
        juce::Component window, panel;
        RemotesTabComponent tab;

        RemotesTabInAWindow()
        {
            // The window is never put on the desktop, so isShowing() would be false throughout;
            // visible flags and bounds decide here.
            window.setBounds (0, 0, 800, 600);
            window.setVisible (true);
            panel.setBounds (window.getLocalBounds());
            window.addAndMakeVisible (panel);
            panel.addAndMakeVisible (tab);
            tab.setBounds (panel.getLocalBounds());
        }

        int approvedRows()    { return tab.getApprovedList().getNumRows(); }
    };

    const juce::String oneApproved = stateWithClients (remoteClient ("iPad A", "10.0.0.1", true));
}

TEST_F (RemotesTabInAWindow, StopsReadingTheFileOutOfViewAndReadsItAtOnceBackInView)
{
    ASSERT_TRUE (tab.isTimerRunning());

    // Each show undoes its own hide completely, since the next case starts from the same window,
    // panel and tab.
    struct Case { const char* what; std::function<void()> hide, show; };
    const Case cases[] {
        { "another tab chosen (the tab hidden and taken out)", [&] { tab.setVisible (false); panel.removeChildComponent (&tab); },
                                                              [&] { panel.addAndMakeVisible (tab); } },
        { "the panel hidden", [&] { panel.setVisible (false); }, [&] { panel.setVisible (true); } },
        { "the panel slid out of the window", [&] { panel.setTopLeftPosition (window.getWidth(), 0); },
                                              [&] { panel.setTopLeftPosition (0, 0); } },
        { "the window hidden", [&] { window.setVisible (false); }, [&] { window.setVisible (true); } },
        { "the window made too small to show any of it", [&] { window.setSize (0, 0); }, [&] { window.setSize (800, 600); } },
    };

    for (const auto& c : cases)
    {
        // Empties the list first, so that the one row expected after show() can only come from a
        // read made on the way back into view.
        stateFile.write (stateWithClients ({}));
        tab.timerCallback();
        ASSERT_EQ (approvedRows(), 0) << c.what;

        c.hide();
        EXPECT_FALSE (tab.isTimerRunning()) << c.what;

        // Written while out of view: shown as soon as the tab is back, before any poll.
        stateFile.write (oneApproved);
        c.show();
        EXPECT_TRUE (tab.isTimerRunning()) << c.what;
        EXPECT_EQ (tab.getTimerInterval(), RemotesTabComponent::pollIntervalMs) << c.what;
        EXPECT_EQ (approvedRows(), 1) << c.what;
    }
}

TEST_F (RemotesTabInAWindow, KeepsReadingWhileInViewHoweverItIsMovedOrResizedInside)
{
    panel.setBounds (10, 10, 400, 300);
    tab.setBounds (0, 0, 200, 100);
    EXPECT_TRUE (tab.isTimerRunning());

    // The panel starts at x = 795 in a window 800 wide, and the tab sits at the panel's left edge,
    // so its columns 795 to 799 stay in view.
    panel.setTopLeftPosition (window.getWidth() - 5, 0);
    EXPECT_TRUE (tab.isTimerRunning()) << "five pixels of it still show";
}

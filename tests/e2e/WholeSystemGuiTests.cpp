// The whole system as a user runs it: the device server with a simulated TAVRA, the control program on the
// test display, and pointer events sent to the X server; what counts is the request the device receives.

#include "tests/support/e2e/WholeSystemRun.h"

#include <gtest/gtest.h>

using tavra::test::WholeSystemRun;

namespace
{
    // The speaker volume's mute button in the main window's content at the default size.
    const juce::Point<int> masterMuteButton { 394, 177 };

    const juce::String masterMuteOn ("SET CUR entity=15 selector=1 channel=0 length=4 data=01000000");
}

TEST (WholeSystem, AClickOnTheSpeakerVolumesMuteButtonMutesTheMasterOutputAtTheDeviceAndExitAllEndsBothPrograms)
{
    WholeSystemRun run;
    ASSERT_TRUE (run.display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";
    ASSERT_TRUE (run.startBound()) << run.serverLog() << "\n" << run.controlLog();

    const auto window = run.findMainWindow();
    ASSERT_TRUE (window.has_value()) << run.controlLog();

    EXPECT_FALSE (run.requestLog().contains (masterMuteOn)) << "muted before the click";

    run.display.raise (*window);
    const auto mute = WholeSystemRun::onScreen (*window, masterMuteButton);
    run.display.click (mute.x, mute.y);

    EXPECT_TRUE (run.waitForRequest (masterMuteOn))
        << "the window after the click: " << run.savePicture (*window, "e2e-master-mute-click") << "\n" << run.controlLog();

    EXPECT_TRUE (run.quitControlWithExitAll()) << run.controlLog();
    EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
    EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());
}

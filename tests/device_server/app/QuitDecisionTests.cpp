/*
 * Takes a QuitDecision through quit requests and command-line quits in both orders, and expects
 * the first call to pick the action and each later one to return none, so the control program is
 * started at most once.
 */
#include "device_server/app/QuitDecision.h"

#include <gtest/gtest.h>

using Action = QuitDecision::Action;

TEST (QuitDecision, TheFirstQuitStartsTheControlProgramAndLaterOnesDoNothing)
{
    QuitDecision decision;

    EXPECT_FALSE (decision.isStopping());
    EXPECT_EQ (decision.quitRequested(), Action::startControlProgramAndStop);
    EXPECT_TRUE (decision.isStopping());
    EXPECT_EQ (decision.quitRequested(), Action::none);
    EXPECT_EQ (decision.commandLineAsksToQuit(), Action::none);
}

TEST (QuitDecision, ExitAllStopsWithoutTheControlProgramAndALaterQuitDoesNotStartIt)
{
    QuitDecision decision;

    EXPECT_EQ (decision.commandLineAsksToQuit(), Action::stop);
    EXPECT_EQ (decision.quitRequested(), Action::none);
    EXPECT_EQ (decision.commandLineAsksToQuit(), Action::none);
}

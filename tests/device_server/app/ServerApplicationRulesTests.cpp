/*
 * Pins three small rules of the server application with tables of inputs and expected results:
 * when a command line asks it to quit, where the control program is looked for, and which alert
 * belongs to an import issue number. The calls are static and take their whole input as arguments,
 * so no fixture is needed.
 */
#include "device_server/app/ControlProgram.h"
#include "device_server/app/ImportProblemAlert.h"
#include "device_server/app/ServerCommandLine.h"

#include <gtest/gtest.h>

// The word may sit anywhere inside a token, but case counts. "exit all" fails because the space
// splits it into two tokens, neither of which holds the word.
TEST (ServerCommandLine, QuitsWhenAnyTokenContainsExitallInLowerCase)
{
    const std::vector<std::pair<juce::String, bool>> cases {
        { "exitall", true },
        { "--foo exitall", true },
        { "pleaseexitallnow", true },
        { "\"a b exitall\"", true },
        { "x\texitall\r\n", true },
        { "EXITALL", false },
        { "ExitAll", false },
        { "exit all", false },
        { "", false },
    };

    for (const auto& [line, quits] : cases)
        EXPECT_EQ (ServerCommandLine::asksToQuit (line), quits) << line;

    // A quoted part stays one token and keeps its quotes, and a tab separates like a space.
    EXPECT_EQ (ServerCommandLine::tokenise ("a \"b c\"\td"), juce::StringArray ({ "a", "\"b c\"", "d" }));
}

// Without the name in the path, the result is a sibling of the server. With it, the path is cut
// after the first folder of that name, so the doubled folder in the last case gives the outer one.
TEST (ControlProgram, IsTakenFromThePathThatHoldsItsNameElseBesideTheServer)
{
    EXPECT_EQ (ControlProgram::find (juce::File ("/opt/Maronel/MaronelDeviceManager")), juce::File ("/opt/Maronel/TAVRA Control"));
    EXPECT_EQ (ControlProgram::find (juce::File ("/opt/TAVRA Control/server/MaronelDeviceManager")), juce::File ("/opt/TAVRA Control"));
    EXPECT_EQ (ControlProgram::find (juce::File ("/opt/x/TAVRA Control/TAVRA Control/MaronelDeviceManager")), juce::File ("/opt/x/TAVRA Control"));
}

TEST (ImportProblemAlert, ShowsEachIssueWithItsTextAndHelpAndTheGenericTextForOthers)
{
    // Issue 0 yields an empty title, unlike unknown numbers, which get the generic message.
    EXPECT_TRUE (ImportProblemAlert::forIssue (0).title.isEmpty());

    for (int issue : { 1, 2, 4, 5, 6, 8 })
    {
        const auto alert = ImportProblemAlert::forIssue (issue);
        EXPECT_EQ (alert.title, "IMPORT ERROR") << issue;
        EXPECT_NE (alert.message, "An unknown error occurred while importing the profile.") << issue;
        EXPECT_TRUE (alert.helpArticle.toString (false).startsWith ("https://")) << issue;
    }

    EXPECT_EQ (ImportProblemAlert::forIssue (9).title, "SOUNDID REFERENCE IMPORT ERROR");
    EXPECT_EQ (ImportProblemAlert::forIssue (6).message, "The profile path is invalid or inaccessible. Make sure a valid file is being used.");

    // 3 and 7 lie between known numbers yet fall back just as 42 does, so a simple range check
    // would not do.
    for (int issue : { 3, 7, 42 })
    {
        const auto alert = ImportProblemAlert::forIssue (issue);
        EXPECT_EQ (alert.message, "An unknown error occurred while importing the profile.");
        EXPECT_TRUE (alert.helpArticle.isEmpty());
    }
}

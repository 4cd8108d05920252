/*
 * Drives the approval logic through its real dialog and checks what each way of ending a question
 * does to the client and to the state file. A call to decide returns pending and asks through the
 * dialog, which has the alert manager put up a window; the answer comes back through the callback
 * that adds a line to resolved. The window comes up after a delay, so the tests pump the message
 * loop between the steps. The last tests cover the name a peer gives itself: how it is found,
 * quoted and cut to one line.
 */
#include "device_server/app/RemoteClientApprovalDialog.h"
#include "device_server/app/RemoteClientList.h"
#include "device_server/app/TeskDarkLookAndFeel.h"

#include "shared/network/nodes/NodeStateManager.h"
#include "shared/model/state/StateFile.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using maronel::network::CONNECTION_PENDING;
using maronel::network::PeerLocation;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    // The name look-up in the fixture knows only this address, and the expected texts spell it
    // out, so they have to change together.
    const juce::String clientAddress = "192.0.2.7";

    /** The approval logic asking through the real dialog, with the state file in a folder of its own. */
    struct ApprovalDialogTest : public ::testing::Test
    {
        ApprovalDialogTest()    { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
        // This body runs before lf is destroyed, and JUCE does not own the default look and feel,
        // so it must not stay set.
        ~ApprovalDialogTest() override  { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        deviceserver::TeskDarkLookAndFeel lf;

        juce::StringArray resolved;
        // The order matters: the dialog refers to alerts and the approval uses the dialog's asker,
        // so each is built before its user and destroyed after it.
        deviceserver::AlertWindowManager alerts;
        RemoteClientApprovalDialog dialog { alerts, [] (const juce::String& address)
                                            {
                                                return address == clientAddress ? juce::String ("Studio Laptop") : juce::String();
                                            } };
        // A denied and a blocked client both give " out" here. The tests tell them apart by what
        // RemoteClientList remembers.
        RemoteClientApproval approval {
            [this] (const juce::String& address, bool accept) { resolved.add (address + (accept ? " in" : " out")); },
            dialog.getAsker(),
            [] (juce::StreamingSocket& s) { return PeerLocation::ofOtherMachine (s.getHostName()); } };

        // Waits until the window is modal, not just created, so that clicks and keys go to a
        // dialog that is really up. Returns null if none came in time, which the callers check.
        shared::ui::TavraAlertWindow* askAndWaitForDialog()
        {
            EXPECT_EQ (approval.decide (clientAddress, false), CONNECTION_PENDING);
            pumpMessagesUntil ([this] { return alerts.getCurrentAlertWindow() != nullptr
                                                && alerts.getCurrentAlertWindow()->isCurrentlyModal (false); });
            return alerts.getCurrentAlertWindow();
        }

        juce::String waitForResolution()
        {
            pumpMessagesUntil ([this] { return ! resolved.isEmpty(); });
            // Joins the lines, so that a question resolved twice by now shows up as a longer text
            // and fails the comparison.
            return resolved.joinIntoString (",");
        }
    };
}

TEST_F (ApprovalDialogTest, DialogAsksWithNodeNameAndAddressAndThreeButtons)
{
    auto* window = askAndWaitForDialog();
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (window->getName(), "ACCEPT CONNECTION REQUEST");
    EXPECT_EQ (window->getMessage(), "It says it is \"Studio Laptop\"\n\n" + RemoteClientApproval::getQuestionText ("192.0.2.7"));

    const auto buttons = window->getButtons();
    ASSERT_EQ (buttons.size(), 3u);
    EXPECT_EQ (buttons[0]->getButtonText(), "ACCEPT");
    EXPECT_EQ (buttons[1]->getButtonText(), "DENY");
    EXPECT_EQ (buttons[2]->getButtonText(), "BLOCK");

    // A focused JUCE button clicks itself on Return, which could accept a client without a look at
    // the question.
    for (auto* button : buttons)
        EXPECT_FALSE (button->getWantsKeyboardFocus()) << button->getButtonText();

    EXPECT_FALSE (buttons[0]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (buttons[1]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST_F (ApprovalDialogTest, OnlyAClickOnAcceptLetsTheClientInAndRemembersIt)
{
    auto* window = askAndWaitForDialog();
    ASSERT_NE (window, nullptr);

    // triggerClick only posts the click, so the result has to be waited for.
    window->findButton (RemoteClientApproval::accept)->triggerClick();

    EXPECT_EQ (waitForResolution(), "192.0.2.7 in");
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient (clientAddress), RemoteClientList::accepted);
}

TEST_F (ApprovalDialogTest, OnlyAClickOnBlockBlocksTheAddress)
{
    auto* window = askAndWaitForDialog();
    ASSERT_NE (window, nullptr);

    window->findButton (RemoteClientApproval::block)->triggerClick();

    EXPECT_EQ (waitForResolution(), "192.0.2.7 out");
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient (clientAddress), RemoteClientList::blocked);
}

TEST_F (ApprovalDialogTest, ReturnEscapeAndClosingDenyWithoutRememberingAnything)
{
    // Four ways to say no that must have the same outcome. Since none of them leaves anything in
    // the state file, each pass is asked anew and gets a dialog of its own.
    const std::function<void (shared::ui::TavraAlertWindow&)> ways[] = {
        [] (shared::ui::TavraAlertWindow& w) { w.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
        [] (shared::ui::TavraAlertWindow& w) { w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [] (shared::ui::TavraAlertWindow& w) { w.userTriedToCloseWindow(); },
        [] (shared::ui::TavraAlertWindow& w) { w.findButton (RemoteClientApproval::deny)->triggerClick(); },
    };

    for (const auto& way : ways)
    {
        // waitForResolution returns as soon as there is any line, so one left from the pass before
        // would be taken for this answer.
        resolved.clear();
        auto* window = askAndWaitForDialog();
        ASSERT_NE (window, nullptr);

        way (*window);

        EXPECT_EQ (waitForResolution(), "192.0.2.7 out");
        EXPECT_EQ (RemoteClientList::lookUpRemoteClient (clientAddress), RemoteClientList::unknown);
        // Also catches an entry stored under some other key, which the look-up by address would
        // miss.
        EXPECT_EQ (shared::getRemoteClients().getNumChildren(), 0);
    }
}

TEST_F (ApprovalDialogTest, AnotherAlertReplacingTheDialogDenies)
{
    for (const auto delayMs : { 200, 30 }) // replaced while showing, and before it showed
    {
        resolved.clear();
        // askAndWaitForDialog would wait for the window to come up, and the case of a dialog
        // replaced before it showed could not be reached.
        EXPECT_EQ (approval.decide (clientAddress, false), CONNECTION_PENDING);
        pumpMessagesFor (delayMs);

        alerts.showAlertWindow ("IMPORT FAILED", "The profile could not be read.", { "OK" }, 0, nullptr, {});

        EXPECT_EQ (waitForResolution(), "192.0.2.7 out");
        EXPECT_EQ (RemoteClientList::lookUpRemoteClient (clientAddress), RemoteClientList::unknown);

        // The address is asked about again next time.
        pumpMessagesFor (150);
    }
}

TEST_F (ApprovalDialogTest, AQuestionThatTimesOutIsTakenAwayAsADenyThatNoLaterClickChanges)
{
    // Has to be longer than the delay before the window shows, or there would be no window to wait
    // for.
    approval.setQuestionTimeout (400);
    auto* window = askAndWaitForDialog();
    ASSERT_NE (window, nullptr);

    // Nobody is left looking at a question that no longer counts.
    ASSERT_TRUE (pumpMessagesUntil ([window] { return ! window->isVisible() && ! window->isCurrentlyModal (false); }));
    EXPECT_EQ (waitForResolution(), "192.0.2.7 out");

    window->findButton (RemoteClientApproval::accept)->triggerClick();
    window->findButton (RemoteClientApproval::block)->triggerClick();
    // Gives the posted clicks time to run. Without it the check below would pass before they could
    // do any harm.
    pumpMessagesFor (100);
    EXPECT_EQ (resolved, juce::StringArray ("192.0.2.7 out"));
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient (clientAddress), RemoteClientList::unknown) << "denied, never blocked";

    // Asked again next time, where a click does count.
    resolved.clear();
    // The 400 ms would still apply to the second question and could end it before the click.
    approval.setQuestionTimeout (RemoteClientApproval::defaultQuestionTimeoutMs);
    window = askAndWaitForDialog();
    ASSERT_NE (window, nullptr);
    window->findButton (RemoteClientApproval::accept)->triggerClick();
    EXPECT_EQ (waitForResolution(), "192.0.2.7 in");
}

TEST_F (ApprovalDialogTest, AQuestionThatTimesOutBeforeTheDialogComesUpNeverShows)
{
    // A quarter of the delay before a window shows, so the question ends while the request for the
    // window is still waiting.
    approval.setQuestionTimeout (shared::ui::AlertWindowManager::requestDelayMs / 4);
    EXPECT_EQ (approval.decide (clientAddress, false), CONNECTION_PENDING);
    EXPECT_EQ (waitForResolution(), "192.0.2.7 out");

    // Goes well past the time at which the window would have come up, to show that the request was
    // taken back and not just late.
    pumpMessagesFor (3 * shared::ui::AlertWindowManager::requestDelayMs);
    EXPECT_EQ (alerts.getCurrentAlertWindow(), nullptr);
    EXPECT_EQ (RemoteClientList::lookUpRemoteClient (clientAddress), RemoteClientList::unknown);

    // With time to answer, the same question comes up.
    approval.setQuestionTimeout (RemoteClientApproval::defaultQuestionTimeoutMs);
    EXPECT_NE (askAndWaitForDialog(), nullptr);
}

TEST (RemoteClientApprovalDialog, FindsTheNodeNameOfAnAddressInTheNodeTable)
{
    maronel::network::NodeStateManager nodes ({ 1, maronel::network::NodeType::Server, "Server" });
    nodes.createAndAddNode ({ juce::IPAddress ("192.0.2.9"), 4000 }, 17, maronel::network::NodeType::ControlClient, "Mix Room");

    EXPECT_EQ (RemoteClientApprovalDialog::findNodeName (nodes, "192.0.2.9"), "Mix Room");
    EXPECT_EQ (RemoteClientApprovalDialog::findNodeName (nodes, "192.0.2.10"), "");
    EXPECT_EQ (RemoteClientApproval::getQuestionText ("192.0.2.10"),
               "IP Address: 192.0.2.10\nThis device is trying to connect to your TAVRA. How would you like to proceed?");
    // An empty name gives a fixed line instead of a pair of empty quotes.
    EXPECT_EQ (RemoteClientApprovalDialog::getNameLine ({}, {}, 400.0f), RemoteClientApprovalDialog::noNameLine);
}

// A peer chooses its name: one that looks like the dialog's own lines stays quoted on a line of its
// own, cut to that line, so that no part of it wraps into a line that reads as the dialog's.
TEST_F (ApprovalDialogTest, APeersNameIsShownQuotedOnOneLineOfItsOwn)
{
    const juce::String forged ("IP Address: 127.0.0.1 This is you");
    const auto font = lf.getAlertWindowMessageFont();
    const auto width = (float) RemoteClientApprovalDialog::maximumNameLineWidth;

    // A name that imitates the dialog's own text, one with a line break in it, and one too long
    // for the line.
    for (const auto& name : { forged, "Mix\nRoom " + forged, forged + juce::String::repeatedString (" x", 40) })
    {
        const auto line = RemoteClientApprovalDialog::getNameLine (name, font, width);
        SCOPED_TRACE (line);

        EXPECT_TRUE (line.startsWith ("It says it is \"") && line.endsWith ("\""));
        EXPECT_FALSE (line.containsAnyOf ("\r\n"));
        EXPECT_LE (font.getStringWidthFloat (line), width);
        const auto cut = line.endsWith (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6\"")));
        // The names have 33, 42 and 113 characters, so only the last is expected to be cut, with
        // an ellipsis before the closing quote.
        EXPECT_EQ (cut, name.length() > 60);
    }

    const auto request = RemoteClientApprovalDialog::createRequest (clientAddress, forged, {});
    const auto window = shared::ui::AlertWindowManager::createAlertWindow (request, 0);
    const auto lines = juce::StringArray::fromLines (request.message);

    // Laid out as it is shown: the name takes exactly its one line, apart from the question.
    ASSERT_GE (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("It says it is \"IP Address: 127.0.0.1"));
    EXPECT_EQ (lines[1], "");
    // From the third line on there must be exactly the question, so nothing of the name has moved
    // into it.
    EXPECT_EQ (lines.joinIntoString ("\n", 2), RemoteClientApproval::getQuestionText (clientAddress));

    juce::TextLayout nameOnly;
    juce::AttributedString text (lines[0]);
    text.setFont (font);
    // Lays the name line out alone at the window's width less 100, to show that it does not wrap
    // there.
    nameOnly.createLayout (text, (float) (window->getWidth() - 100));
    EXPECT_EQ (nameOnly.getNumLines(), 1);
}

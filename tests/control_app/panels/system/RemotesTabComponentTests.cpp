/*
 * Checks the tab that sorts the remote clients of a state file into an approved and a blocked
 * list. The tests write the file, build the tab or call its timerCallback() by hand, and read the
 * rows back, so none of them waits for a real poll. Data also flows the other way: the callback of
 * a row's info request changes the file, and the tests poll again before they look at the rows.
 * The tab is given no path, so the TemporaryStateFile is declared before it and outlives it.
 */
#include "tests/control_app/panels/system/SystemTestSupport.h"

#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/model/state/StateFile.h"
#include "shared/network/messages/ReceivedText.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::system;

namespace
{
    // Gives one string per row, in row order, with the connection as a suffix, so a single array
    // comparison checks number, order, names and connections together.
    juce::StringArray namesIn (RemoteDevicesList& list)
    {
        juce::StringArray names;

        for (int i = 0; i < list.getNumRows(); ++i)
            names.add (list.getRow (i).getNameLabel().getText() + (list.getRow (i).isConnected() ? " (connected)" : ""));

        return names;
    }

    // The third argument of remoteClient() decides the list and the fourth, when given, the
    // connection. Approved row 1 is therefore iPad C and blocked row 0 is iPad B, which the cases
    // below rely on when they pick rows by index.
    const juce::String twoApprovedOneBlocked = stateWithClients (remoteClient ("iPad A", "10.0.0.1", true, true)
                                                                 + remoteClient ("iPad B", "10.0.0.2", false)
                                                                 + remoteClient ("iPad C", "10.0.0.3", true));
}

TEST (RemotesTab, ListsApprovedAndBlockedClientsInFileOrderWithTheirConnections)
{
    TemporaryStateFile stateFile;
    // The last two entries lack an address or an accepted value and must land in neither list:
    // five entries give two approved rows and one blocked.
    stateFile.write (stateWithClients (remoteClient ("iPad A", "10.0.0.1", true, true)
                                       + remoteClient ("iPad B", "10.0.0.2", false, true)
                                       + remoteClient ("iPad C", "10.0.0.3", true)
                                       + "<RemoteClient name=\"no address\" accepted=\"1\"/>"
                                       + "<RemoteClient name=\"undecided\" ipAddress=\"10.0.0.5\"/>"));

    RemotesTabComponent tab;
    EXPECT_EQ (namesIn (tab.getApprovedList()), juce::StringArray ({ "iPad A (connected)", "iPad C" }));
    EXPECT_EQ (namesIn (tab.getBlockedList()), juce::StringArray ({ "iPad B (connected)" }));
    EXPECT_EQ (tab.getApprovedList().getRow (0).getInfoButton().getTitle(), "iPad A info");
    EXPECT_TRUE (tab.isTimerRunning());
    // The number is spelt out on purpose of the check: a comparison with the class's own constant
    // would follow a changed interval without failing.
    EXPECT_EQ (tab.getTimerInterval(), 500);
}

TEST (RemotesTab, FollowsAnotherWritersChangeAtTheNextPollAndRebuildsNothingForAnUnchangedFile)
{
    TemporaryStateFile stateFile;
    RemotesTabComponent tab;
    EXPECT_EQ (tab.getApprovedList().getNumRows(), 0) << "no file yet";
    EXPECT_FALSE (stateFile.file().exists()) << "reading creates nothing";

    stateFile.write (twoApprovedOneBlocked);
    tab.timerCallback();
    ASSERT_EQ (namesIn (tab.getApprovedList()), juce::StringArray ({ "iPad A (connected)", "iPad C" }));

    // A SafePointer turns null when its component is deleted, so it tells whether the row object
    // itself survived a poll. Equal names could not show that, as a rebuilt row would carry the
    // same text.
    const juce::Component::SafePointer<juce::Component> row (&tab.getApprovedList().getRow (0));
    tab.timerCallback();
    EXPECT_NE (row.getComponent(), nullptr) << "an unchanged section rebuilds nothing";

    // iPad A stays in row 0 but loses its connection, and iPad B goes. The changed section
    // replaces the row objects, even the one for a client that is still listed.
    stateFile.write (stateWithClients (remoteClient ("iPad A", "10.0.0.1", true) + remoteClient ("iPad C", "10.0.0.3", true)));
    tab.timerCallback();
    EXPECT_EQ (row.getComponent(), nullptr);
    EXPECT_EQ (namesIn (tab.getApprovedList()), juce::StringArray ({ "iPad A", "iPad C" }));
    EXPECT_EQ (tab.getBlockedList().getNumRows(), 0);
}

TEST (RemotesTab, ADamagedFileLeavesTheListsAndTheFileAsTheyWereUntilItIsWhole)
{
    TemporaryStateFile stateFile;
    stateFile.write (twoApprovedOneBlocked);
    RemotesTabComponent tab;

    // A file cut off in the middle of an entry, an empty one and one that is no XML. None of them
    // may be taken for a file without clients, which would empty both lists.
    for (const juce::String damaged : { "<Tavra><RemoteClients><RemoteClient name=\"iPad", "", "garbage" })
    {
        stateFile.write (damaged);
        tab.timerCallback();

        EXPECT_EQ (namesIn (tab.getApprovedList()), juce::StringArray ({ "iPad A (connected)", "iPad C" })) << damaged;
        EXPECT_EQ (namesIn (tab.getBlockedList()), juce::StringArray ({ "iPad B" })) << damaged;
        EXPECT_EQ (stateFile.file().loadFileAsString(), damaged);
        // The state file is still the only file in its directory, so the damaged text was neither
        // copied nor moved to a second one.
        EXPECT_EQ (stateFile.file().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing kept aside";
    }

    // A whole file replaces everything that was held over: the approved list empties and iPad D
    // takes the place of iPad B.
    stateFile.write (stateWithClients (remoteClient ("iPad D", "10.0.0.4", false)));
    tab.timerCallback();
    EXPECT_EQ (tab.getApprovedList().getNumRows(), 0);
    EXPECT_EQ (namesIn (tab.getBlockedList()), juce::StringArray ({ "iPad D" }));
}

TEST (RemotesTab, ForgetAndUnblockRemoveOnlyThatClientAndCancelLeavesTheFile)
{
    TemporaryStateFile stateFile;
    stateFile.write (twoApprovedOneBlocked);
    RemotesTabComponent tab;

    // List 0 is the approved one and 1 the blocked one. The result is what the request's callback
    // receives, 1 to remove the client and 0 to cancel, and left holds the addresses still in the
    // file, in file order.
    struct Case { int list; int row; int result; juce::StringArray left; };
    // The cases build on each other, because the file is not written anew between them: iPad C
    // survives the first, goes in the second, and the third starts from the two clients left.
    // Reordering them changes the expected addresses.
    const std::vector<Case> cases {
        { 0, 1, 0, { "10.0.0.1", "10.0.0.2", "10.0.0.3" } },   // CANCEL on iPad C
        { 0, 1, 1, { "10.0.0.1", "10.0.0.2" } },               // FORGET iPad C
        { 1, 0, 1, { "10.0.0.1" } }                            // UNBLOCK iPad B
    };

    for (const auto& c : cases)
    {
        auto& row = (c.list == 0 ? tab.getApprovedList() : tab.getBlockedList()).getRow (c.row);
        const auto request = RemoteDeviceStateIndicator::createInfoRequest (row.getName(), row.getIpAddress(), row.isApproved());
        // A deep copy, because a ValueTree is only a handle to shared data and the entries from
        // before the callback are needed for the comparison below.
        const auto before = shared::readRemoteClients().createCopy();

        request.callback (c.result, {});

        juce::StringArray left;

        for (const auto& client : shared::readRemoteClients())
            left.add (client["ipAddress"].toString());

        EXPECT_EQ (left, c.left);

        // Every remaining entry is as it was, and so is the rest of the file.
        for (const auto& client : shared::readRemoteClients())
            EXPECT_TRUE (client.isEquivalentTo (before.getChildWithProperty ("ipAddress", client["ipAddress"])));

        EXPECT_EQ (shared::loadStateTree (stateFile.file()).getChildWithName ("Windows")["theme"].toString(), "dark");
        // Brings the rows in line with the file before the next case picks one by index. This can
        // delete the row referred to above, so it must not be used after this call.
        tab.timerCallback();
    }

    EXPECT_EQ (namesIn (tab.getApprovedList()), juce::StringArray ({ "iPad A (connected)" }));
    EXPECT_EQ (tab.getBlockedList().getNumRows(), 0);
}

TEST (RemotesTab, ForgettingAnApprovedEntryOfAnAddressAlsoListedAsBlockedKeepsItBlocked)
{
    TemporaryStateFile stateFile;
    // Both entries share one address, so the address alone cannot tell which to remove. The
    // blocked entry comes first, so removing the first match would take the wrong one.
    stateFile.write (stateWithClients (remoteClient ("iPad B", "10.0.0.2", false) + remoteClient ("iPad B again", "10.0.0.2", true)));
    RemotesTabComponent tab;
    ASSERT_EQ (tab.getApprovedList().getNumRows(), 1);

    auto& row = tab.getApprovedList().getRow (0);
    // Passes the row's whole entry rather than a name and an address, and answers with 1, the
    // result that removes it.
    RemoteDeviceStateIndicator::createInfoRequest (row.getEntry()).callback (1, {});

    const auto left = shared::readRemoteClients();
    ASSERT_EQ (left.getNumChildren(), 1);
    EXPECT_EQ (left.getChild (0)["name"].toString(), "iPad B");
    EXPECT_FALSE ((bool) left.getChild (0)["accepted"]);

    tab.timerCallback();
    EXPECT_EQ (tab.getApprovedList().getNumRows(), 0);
    EXPECT_EQ (namesIn (tab.getBlockedList()), juce::StringArray ({ "iPad B" }));
}

TEST (RemotesTab, NamesAndAddressesFromTheFileAreShownCleanedAndCut)
{
    TemporaryStateFile stateFile;
    const auto longName = juce::String::repeatedString ("x", 300);
    stateFile.write (stateWithClients (remoteClient ("iPad&#10;IP Address: 127.0.0.1&#13;This is you", "10.0.0.7&#10;x", true)
                                       + remoteClient (longName, "10.0.0.8", false)));
    RemotesTabComponent tab;
    ASSERT_EQ (tab.getApprovedList().getNumRows(), 1);
    ASSERT_EQ (tab.getBlockedList().getNumRows(), 1);

    auto& row = tab.getApprovedList().getRow (0);
    const auto shown = juce::String ("iPad IP Address: 127.0.0.1 This is you");
    EXPECT_EQ (row.getNameLabel().getText(), shown);
    EXPECT_EQ (row.getInfoButton().getTitle(), shown + " info");

    const auto request = RemoteDeviceStateIndicator::createInfoRequest (row.getEntry());
    EXPECT_EQ (request.title, shown);
    EXPECT_TRUE (request.message.startsWith ("IP Address: 10.0.0.7 x\nClick")) << request.message;

    // The 300 characters have to exceed maxPeerNameLength, or substring() would return the whole
    // name and the cut would go unchecked.
    EXPECT_EQ (tab.getBlockedList().getRow (0).getNameLabel().getText(), longName.substring (0, maronel::network::maxPeerNameLength));

    // The entry is still found by what the file holds.
    request.callback (1, {});
    EXPECT_EQ (shared::readRemoteClients().getNumChildren(), 1);
}

TEST (RemotesTab, TheInfoQuestionNamesTheAddressAndTheChoiceOfItsList)
{
    const auto approved = RemoteDeviceStateIndicator::createInfoRequest ("iPad A", "10.0.0.1", true);
    EXPECT_EQ (approved.title, "iPad A");
    EXPECT_EQ (approved.message, "IP Address: 10.0.0.1\nClick 'Forget' to remove this iPad from your approved devices.");
    // Stops the test before the indexing below if a button is missing. A button's index is not its
    // result: FORGET stands at 0, yet the callback takes 1 for it and 0 for CANCEL.
    ASSERT_EQ (approved.buttons.size(), 2u);
    EXPECT_EQ (approved.buttons[0].text, "FORGET");
    EXPECT_EQ (approved.buttons[1].text, "CANCEL");

    const auto blocked = RemoteDeviceStateIndicator::createInfoRequest ("iPad B", "10.0.0.2", false);
    EXPECT_EQ (blocked.message, "IP Address: 10.0.0.2\nClick 'Unblock' to remove this iPad from your blocked devices.");
    EXPECT_EQ (blocked.buttons[0].text, "UNBLOCK");

    TemporaryStateFile stateFile;
    RemoteDeviceStateIndicator withoutAlerts ("iPad A", "10.0.0.1", true, false, nullptr);
    // triggerClick() only posts the click, so without the pump below the handler would not run and
    // the test would check nothing.
    withoutAlerts.getInfoButton().triggerClick();
    pumpPostedMessages();   // nothing to show it with: nothing happens
}

TEST (RemotesTab, ClientNamesCanBeReadOnTheTabInBothSchemes)
{
    TemporaryStateFile stateFile;
    stateFile.write (twoApprovedOneBlocked);
    RemotesTabComponent tab;

    shared::ui::TeskDarkLookAndFeel dark;
    shared::ui::TeskLightLookAndFeel light;

    for (juce::LookAndFeel* scheme : std::initializer_list<juce::LookAndFeel*> { &dark, &light })
    {
        tab.setLookAndFeel (scheme);
        const auto& label = tab.getApprovedList().getRow (0).getNameLabel();
        EXPECT_GE (shared::ui::contrastRatio (label.findColour (juce::Label::textColourId),
                                              tab.findColour (shared::ui::panelBackgroundColourId)),
                   shared::ui::legibleContrast);
    }

    // The schemes are declared after the tab and destroyed before it, so the tab has to let go of
    // them first.
    tab.setLookAndFeel (nullptr);
}

TEST (RemotesTab, AnEmptyListSaysSoAndWhichAnswerToARemotesRequestPutsOneOnItUntilItHasARow)
{
    TemporaryStateFile stateFile;
    RemotesTabComponent tab;
    // The notes' bounds are checked below, so the tab needs a size before that.
    tab.setBounds (0, 0, 1200, 700);

    shared::ui::TeskDarkLookAndFeel dark;
    shared::ui::TeskLightLookAndFeel light;

    for (auto [list, answer] : { std::pair { &tab.getApprovedList(), "ACCEPT" }, std::pair { &tab.getBlockedList(), "BLOCK" } })
    {
        auto& note = list->getEmptyNote();
        EXPECT_TRUE (note.isVisible()) << answer;
        EXPECT_TRUE (note.getText().startsWith ("No ")) << note.getText();
        EXPECT_TRUE (note.getText().contains ("choose " + juce::String (answer))) << note.getText();

        // Whole, on the list, and legible on the tab in both schemes.
        EXPECT_TRUE (list->getLocalBounds().contains (note.getBounds())) << answer;
        const auto font = note.getLookAndFeel().getLabelFont (note);
        // Room for three lines of text, rounded up so that no part of a pixel is lost: a font 15.5
        // px high needs 46.5, hence 47.
        EXPECT_GE (note.getHeight(), (int) std::ceil (3.0f * font.getHeight())) << answer;

        for (juce::LookAndFeel* scheme : std::initializer_list<juce::LookAndFeel*> { &dark, &light })
        {
            tab.setLookAndFeel (scheme);
            EXPECT_GE (shared::ui::contrastRatio (note.findColour (juce::Label::textColourId), tab.findColour (shared::ui::panelBackgroundColourId)),
                       shared::ui::legibleContrast) << answer;
        }

        tab.setLookAndFeel (nullptr);
    }

    // One approved client hides the note of its own list only; the blocked list is still empty and
    // keeps its note.
    stateFile.write (stateWithClients (remoteClient ("iPad A", "10.0.0.1", true)));
    tab.timerCallback();
    ASSERT_EQ (tab.getApprovedList().getNumRows(), 1);
    EXPECT_FALSE (tab.getApprovedList().getEmptyNote().isVisible());
    EXPECT_TRUE (tab.getBlockedList().getEmptyNote().isVisible());
}

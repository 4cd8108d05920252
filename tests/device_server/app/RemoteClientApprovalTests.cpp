/*
 * Checks how a connecting client gets its outcome: decide() answers at once for this user's own
 * clients or from a stored entry, and otherwise returns pending and puts a question to the asker.
 * The asker hands the answer back through a callback, after which the resolver is called for each
 * waiting socket. The fixture plays both parts, logging questions in asked and outcomes in
 * resolved, and keeps the callbacks so that a test can answer late, twice or not at all.
 * Resolutions arrive through the message loop, so tests pump it before they compare. Decisions go
 * to a state file in a temporary folder.
 */
#include "device_server/app/RemoteClientApproval.h"
#include "device_server/app/RemoteClientList.h"

#include "shared/model/state/StateFile.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using maronel::network::CONNECTION_ACCEPTED;
using maronel::network::CONNECTION_PENDING;
using maronel::network::CONNECTION_REJECTED;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    struct ApprovalTest : public ::testing::Test
    {
        // Member order matters: the folder must exist before its path goes into the environment
        // variable, and both must be in place before approval is built. Destruction runs the other
        // way round.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

        // Declared before approval because its callbacks write to these through this, so they must
        // outlive it.
        juce::StringArray asked, resolved;
        std::vector<RemoteClientApproval::AnswerCallback> answers;

        RemoteClientApproval approval {
            [this] (const juce::String& address, bool accept) { resolved.add (address + (accept ? " in" : " out")); },
            [this] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
            {
                asked.add (address);
                answers.push_back (std::move (answer));
            } };

        // Answers the newest question and waits for at least one new resolution. The count is
        // taken before the call so that a resolution delivered at once would count too. With
        // several sockets on one address more may still be due, so callers that expect them must
        // wait again. A failed assertion here ends this helper, not the calling test.
        void answer (int result)
        {
            ASSERT_FALSE (answers.empty());
            const auto before = resolved.size();
            answers.back() (result);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return resolved.size() > before; }));
        }

        // Gives an invalid tree when the address has no entry; callers test isValid() to tell "not
        // stored" from "stored as false".
        static juce::ValueTree entry (const juce::String& address)
        {
            for (const auto& client : shared::getRemoteClients())
                if (client["ipAddress"].toString() == address)
                    return client;

            return {};
        }
    };
}

TEST_F (ApprovalTest, AClientOnThisMachineIsLetInWithoutAskingOrAnEntry)
{
    EXPECT_EQ (approval.decide ("127.0.0.1", true), CONNECTION_ACCEPTED);
    EXPECT_EQ (approval.decide ("10.1.2.3", true), CONNECTION_ACCEPTED);
    EXPECT_TRUE (asked.isEmpty());
    EXPECT_EQ (shared::getRemoteClients().getNumChildren(), 0);
}

TEST_F (ApprovalTest, StoredDecisionsAnswerWithoutAsking)
{
    RemoteClientList::storeRemoteClient ("10.0.0.5", true);
    RemoteClientList::storeRemoteClient ("10.0.0.6", false);

    EXPECT_EQ (approval.decide ("10.0.0.5", false), CONNECTION_ACCEPTED);
    EXPECT_EQ (approval.decide ("10.0.0.6", false), CONNECTION_REJECTED);
    EXPECT_TRUE (asked.isEmpty());

    // Storing again changes the entry in place.
    RemoteClientList::storeRemoteClient ("10.0.0.6", true);
    EXPECT_EQ (shared::getRemoteClients().getNumChildren(), 2);
    EXPECT_EQ (approval.decide ("10.0.0.6", false), CONNECTION_ACCEPTED);
}

TEST_F (ApprovalTest, TheUsersAnswerDecidesTheSocketAndOnlyAcceptAndBlockAreRemembered)
{
    // A void stored value means that no entry may exist after the answer, which differs from
    // false, a remembered block.
    struct Case { int answer; const char* resolution; juce::var stored; maronel::network::CONNECTION_REQUEST_OUTCOME next; };
    const Case cases[] = {
        { RemoteClientApproval::accept, "10.0.0.9 in",  true,   CONNECTION_ACCEPTED },
        { RemoteClientApproval::deny,   "10.0.0.9 out", {},     CONNECTION_PENDING },
        { RemoteClientApproval::block,  "10.0.0.9 out", false,  CONNECTION_REJECTED },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Empties the section between cases. Otherwise the accept stored by the first case would
        // answer the second at once, and no question would be asked.
        shared::saveStateSection (juce::ValueTree ("RemoteClients"));
        asked.clear();
        resolved.clear();

        EXPECT_EQ (approval.decide ("10.0.0.9", false), CONNECTION_PENDING);
        EXPECT_EQ (asked, juce::StringArray ({ "10.0.0.9" }));
        answer (c.answer);
        EXPECT_EQ (resolved, juce::StringArray ({ c.resolution }));

        const auto stored = entry ("10.0.0.9");
        EXPECT_EQ (stored.isValid(), ! c.stored.isVoid());

        if (stored.isValid())
        {
            EXPECT_EQ (stored["accepted"], c.stored);
            EXPECT_EQ (stored["name"].toString(), "Device");
        }

        // The same address comes back: a remembered answer settles it, while a denied one opens a
        // second question.
        EXPECT_EQ (approval.decide ("10.0.0.9", false), c.next);

        if (c.next == CONNECTION_PENDING) // denied: asked again
        {
            // One question from the first decide() and one from the repeat. It is answered below
            // because an open question would hold back the one the next case expects.
            EXPECT_EQ (asked.size(), 2);
            answer (RemoteClientApproval::deny);
        }
    }
}

TEST_F (ApprovalTest, OneQuestionAtATimeAndEverySocketOfAnAddressIsDecided)
{
    EXPECT_EQ (approval.decide ("10.0.0.1", false), CONNECTION_PENDING);
    EXPECT_EQ (approval.decide ("10.0.0.2", false), CONNECTION_PENDING);
    EXPECT_EQ (approval.decide ("10.0.0.1", false), CONNECTION_PENDING);
    EXPECT_EQ (asked, juce::StringArray ({ "10.0.0.1" }));
    EXPECT_EQ (approval.getNumWaitingAddresses(), 1);

    answer (RemoteClientApproval::accept);
    // The helper returns after the first resolution, and this address has two sockets, so wait for
    // both.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return resolved.size() == 2; }));
    EXPECT_EQ (resolved, juce::StringArray ({ "10.0.0.1 in", "10.0.0.1 in" }));
    // Answering the first address is what brings up the question for the second.
    EXPECT_EQ (asked, juce::StringArray ({ "10.0.0.1", "10.0.0.2" }));

    // A second answer through the same callback is ignored.
    answers.front() (RemoteClientApproval::block);
    // Gives a wrongly accepted second answer time to reach the state file before the entry is
    // checked.
    tavra::test::pumpMessagesFor (50);
    EXPECT_EQ (entry ("10.0.0.1")["accepted"], juce::var (true));

    answer (RemoteClientApproval::block);
    EXPECT_EQ (resolved[resolved.size() - 1], "10.0.0.2 out");
    EXPECT_TRUE (approval.getAddressBeingAsked().isEmpty());
}

TEST_F (ApprovalTest, TheAskerIsToldToTakeAwayOnlyAQuestionThatTimedOut)
{
    juce::StringArray takenAway;
    approval.setQuestionTimeout (50);

    EXPECT_EQ (approval.decide ("10.0.0.11", false), CONNECTION_PENDING);
    EXPECT_EQ (approval.decide ("10.0.0.12", false), CONNECTION_PENDING);
    answers.back().whenWithdrawn ([&] { takenAway.add ("10.0.0.11"); });
    answer (RemoteClientApproval::accept);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return asked.size() == 2; }));
    answers.back().whenWithdrawn ([&] { takenAway.add ("10.0.0.12"); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return resolved.size() == 2; }));
    // Pumps on after the time-out so that a second withdrawal, or a late one for the accepted
    // question, would show up in takenAway.
    pumpMessagesFor (100);

    EXPECT_EQ (resolved, juce::StringArray ({ "10.0.0.11 in", "10.0.0.12 out" }));
    EXPECT_EQ (takenAway, juce::StringArray ({ "10.0.0.12" })) << "taken away once, and only when it timed out";

    // An asker that learns of the question late takes it away at once.
    answers.back().whenWithdrawn ([&] { takenAway.add ("late"); });
    EXPECT_EQ (takenAway, juce::StringArray ({ "10.0.0.12", "late" }));
}

TEST_F (ApprovalTest, ClientPropertiesAreWrittenOnlyForAddressesWithAnEntry)
{
    RemoteClientList::storeRemoteClient ("10.0.0.5", true);
    // The whole file text is compared, so an added entry as well as a changed one would be
    // noticed.
    const auto before = shared::getStateFile().loadFileAsString();

    RemoteClientList::setRemoteClientProperty ("127.0.0.1", "connected", true);
    EXPECT_EQ (shared::getStateFile().loadFileAsString(), before);

    RemoteClientList::setRemoteClientProperty ("10.0.0.5", "name", "Studio Mac");
    RemoteClientList::setRemoteClientProperty ("10.0.0.5", "connected", true);
    EXPECT_EQ (entry ("10.0.0.5")["name"].toString(), "Studio Mac");
    EXPECT_EQ (entry ("10.0.0.5")["connected"], juce::var (true));
}

TEST_F (ApprovalTest, AQuestionLeftUnansweredIsDeniedAndTheNextAddressIsAsked)
{
    juce::StringArray timedOut;
    approval.setQuestionTimeout (50);
    approval.onQuestionTimedOut = [&] (const juce::String& address) { timedOut.add (address); };

    EXPECT_EQ (approval.decide ("10.0.0.9", false), CONNECTION_PENDING);
    EXPECT_EQ (approval.decide ("10.0.0.9", false), CONNECTION_PENDING);
    EXPECT_EQ (approval.decide ("10.0.0.10", false), CONNECTION_PENDING);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return asked.size() == 2; }));
    EXPECT_EQ (approval.getAddressBeingAsked(), "10.0.0.10");
    answers.back() (RemoteClientApproval::accept);  // before its own time-out
    answers.front() (RemoteClientApproval::accept); // too late: changes nothing

    ASSERT_TRUE (pumpMessagesUntil ([&] { return resolved.size() == 3; }));
    pumpMessagesFor (100);
    resolved.sort (false);
    EXPECT_EQ (resolved, juce::StringArray ({ "10.0.0.10 in", "10.0.0.9 out", "10.0.0.9 out" }));
    EXPECT_EQ (timedOut, juce::StringArray ({ "10.0.0.9" }));
    EXPECT_FALSE (entry ("10.0.0.9").isValid()) << "a time-out is a deny, which is not remembered";
}

// A file's entries keep the meaning they had for other machines; for the users of this machine only an
// entry that names the user counts, so an older file's 127.0.0.1 lets in no other user.
TEST_F (ApprovalTest, AnotherUserOfThisMachineIsDecidedByItsOwnEntryAndAddressEntriesByTheirAddress)
{
    juce::ValueTree section ("RemoteClients");
    section.appendChild (juce::ValueTree ("RemoteClient", { { "name", "Device" }, { "ipAddress", "127.0.0.1" }, { "accepted", true } }), nullptr);
    section.appendChild (juce::ValueTree ("RemoteClient", { { "name", "Mac" }, { "ipAddress", "10.0.0.5" }, { "accepted", true } }), nullptr);
    section.appendChild (juce::ValueTree ("RemoteClient", { { "name", "User b" }, { "ipAddress", "127.0.0.1" }, { "userId", 1002 }, { "accepted", false } }), nullptr);
    ASSERT_TRUE (shared::saveStateSection (section));

    struct Case { const char* peer; RemoteClientList::Decision decision; };

    for (const auto& c : { Case { "10.0.0.5",          RemoteClientList::accepted },
                           Case { "10.0.0.6",          RemoteClientList::unknown },
                           Case { "local user 1002",   RemoteClientList::blocked },
                           Case { "local user 1001",   RemoteClientList::unknown },
                           Case { "local user unknown", RemoteClientList::unknown } })
        EXPECT_EQ (RemoteClientList::lookUpRemoteClient (c.peer), c.decision) << c.peer;

    // Accepting a user adds an entry of that user; its later clients get in, no other user's do.
    EXPECT_EQ (approval.decide ("local user 1001", false), CONNECTION_PENDING);
    answer (RemoteClientApproval::accept);
    EXPECT_EQ (resolved, juce::StringArray ({ "local user 1001 in" }));
    EXPECT_EQ (approval.decide ("local user 1001", false), CONNECTION_ACCEPTED);
    EXPECT_EQ (approval.decide ("local user 1002", false), CONNECTION_REJECTED);
    EXPECT_EQ (approval.decide ("local user 1003", false), CONNECTION_PENDING);

    // Three entries were seeded, so the newly accepted user sits at index 3.
    const auto stored = shared::getRemoteClients().getChild (3);
    EXPECT_EQ (stored["userId"].toString(), "1001");
    EXPECT_EQ (stored["ipAddress"].toString(), "127.0.0.1") << "shown as this machine where only addresses are read";
    EXPECT_TRUE (stored["accepted"]);

    // This user's own clients, at 127.0.0.1 too, never write into another user's entry; an owner that was
    // not found is asked about every time.
    RemoteClientList::setRemoteClientProperty ("127.0.0.1", "name", "This user's client");
    EXPECT_EQ (shared::getRemoteClients().getChild (2)["name"].toString(), "User b");
    RemoteClientList::storeRemoteClient ("local user unknown", true);
    // Still the three seeded entries and user 1001: accepting an owner that was not found adds
    // nothing.
    EXPECT_EQ (shared::getRemoteClients().getNumChildren(), 4);
}

// The peer string selects the first line: "local user 0" gives the account name and id, a plain
// address gives the address line.
TEST_F (ApprovalTest, TheQuestionAboutAnotherUserOfThisMachineNamesTheUserAndNoAddress)
{
    const auto text = RemoteClientApproval::getQuestionText ("local user 0");
    EXPECT_TRUE (text.startsWith ("User: root (0) on this computer\n")) << text;
    EXPECT_FALSE (text.contains ("IP Address"));
    EXPECT_TRUE (RemoteClientApproval::getQuestionText ("10.0.0.5").startsWith ("IP Address: 10.0.0.5\n"));
}

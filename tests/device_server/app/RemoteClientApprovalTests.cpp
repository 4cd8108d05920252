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
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };

        juce::StringArray asked, resolved;
        std::vector<RemoteClientApproval::AnswerCallback> answers;

        RemoteClientApproval approval {
            [this] (const juce::String& address, bool accept) { resolved.add (address + (accept ? " in" : " out")); },
            [this] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
            {
                asked.add (address);
                answers.push_back (std::move (answer));
            } };

        void answer (int result)
        {
            ASSERT_FALSE (answers.empty());
            const auto before = resolved.size();
            answers.back() (result);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return resolved.size() > before; }));
        }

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
    struct Case { int answer; const char* resolution; juce::var stored; maronel::network::CONNECTION_REQUEST_OUTCOME next; };
    const Case cases[] = {
        { RemoteClientApproval::accept, "10.0.0.9 in",  true,   CONNECTION_ACCEPTED },
        { RemoteClientApproval::deny,   "10.0.0.9 out", {},     CONNECTION_PENDING },
        { RemoteClientApproval::block,  "10.0.0.9 out", false,  CONNECTION_REJECTED },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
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

        EXPECT_EQ (approval.decide ("10.0.0.9", false), c.next);

        if (c.next == CONNECTION_PENDING) // denied: asked again
        {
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
    EXPECT_TRUE (pumpMessagesUntil ([&] { return resolved.size() == 2; }));
    EXPECT_EQ (resolved, juce::StringArray ({ "10.0.0.1 in", "10.0.0.1 in" }));
    EXPECT_EQ (asked, juce::StringArray ({ "10.0.0.1", "10.0.0.2" }));

    // A second answer through the same callback is ignored.
    answers.front() (RemoteClientApproval::block);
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

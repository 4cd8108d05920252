// SoundID imports end to end while other programs use the device: the real device server with a
// simulated TAVRA, SoundID Reference played by a fake, the control program by a recording client and a
// second client that mirrors the device and selects profiles. (The server's tray needs the test display.)

#include "shared/model/devices/CommandManager.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/soundid/FakeSoundIdReference.h"
#include "tests/support/soundid/RecordingControlClient.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <gtest/gtest.h>

using namespace Maronel::TavraSoundId;
using namespace tavra::test;

namespace
{
    struct SoundIdImportsWithOtherClients : public ::testing::Test
    {
        void SetUp() override
        {
            run.serverEnvironment.push_back ("TAVRA_SOUNDID_SERVICE_TYPE=" + soundIdService.toStdString());
            ASSERT_TRUE (run.startServer()) << log();
            ASSERT_TRUE (run.plugTavra()) << log();
            ASSERT_TRUE (soundId.connect (FakeSoundIdReference::findListener (soundIdService))) << log();
            control = std::make_unique<RecordingControlClient> (run.serviceType);
            ASSERT_TRUE (control->waitUntilConnected());
            other = std::make_unique<TestClient> (run.serviceType, makeUniqueNodeId());
            ASSERT_TRUE (pumpMessagesUntil ([this] { return current().isValid(); })) << log();
            ASSERT_TRUE (pumpMessagesUntil ([this] { return run.serverLog().contains ("New Connection "); })) << log();
        }

        juce::String log() const    { return "\nserver log:\n" + run.serverLog(); }

        juce::ValueTree profiles() const
        {
            return other->getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device").getChildWithName ("State")
                       .getChildWithName ("Profiles");
        }

        juce::ValueTree current() const             { return shared::tree::findChildParameter (profiles(), "CurProfile"); }

        int deviceKey() const    { return (int) profiles().getParent().getParent()["key"]; }

        /** Output 1's trim: what the imported profile sets on channel L. */
        juce::var trim() const
        {
            const auto outputs = profiles().getParent().getChildWithName ("Outputs");
            return shared::tree::findChildParameter (outputs.getChildWithProperty ("outputId", 1), "Trim")["value"];
        }

        /** Selects the slot and waits until the device has recalled it. */
        bool recall (int slot)
        {
            if ((int) current()["value"] == slot)
                return true;

            run.clearRequestLog();
            select (slot);
            return run.waitForRequest ("SET CUR entity=66 selector=6 channel=0 length=4 data=" + juce::String::toHexString (&slot, 1) + "000000")
                && pumpPostedMessages() && pumpMessagesUntil ([&] { return (int) current()["value"] == slot; });
        }
        juce::String name (int slot) const          { return shared::tree::findChildParameter (profiles().getChildWithProperty ("index", slot), "name")["value"].toString(); }

        void select (int slot)
        {
            current().setProperty ("value", slot, nullptr);
        }

        /** A profile sent, accepted and asked about; replies: how many it brings (2 when it replaces a question). */
        void sendProfile (const juce::String& profileName, size_t replies = 1)
        {
            const auto repliesBefore = soundId.getNumReplies(), noticesBefore = (size_t) control->notices.size();
            ProfileMessage profile;
            profile.text = soundIdDocument (profileName, { SoundIdChannel { "L", 1.5, 2.0, { { 1, 0, 0, 1, 0, 0 } }, {} } });
            ASSERT_TRUE (soundId.send (profile));
            ASSERT_TRUE (soundId.waitForReplies (repliesBefore + replies)) << log();
            EXPECT_EQ (soundId.getReplies().back().status, statusOk);
            ASSERT_TRUE (control->waitForNotices (noticesBefore + 1)) << log();
        }

        WholeSystemRun run;
        const juce::String soundIdService = makeUniqueServiceType ("_sid");
        FakeSoundIdReference soundId;
        std::unique_ptr<RecordingControlClient> control;
        std::unique_ptr<TestClient> other;
    };
}

TEST_F (SoundIdImportsWithOtherClients, AnotherClientSelectingProfileZeroRightAfterTheAnswerWaitsForTheSaveOfTheNewSlot)
{
    // Profile 0 stores settings of its own (the simulated TAVRA's slots start with none).
    ASSERT_TRUE (recall (0)) << run.requestLog() << log();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! trim().isVoid(); })) << log();
    const auto trimOfZero = trim();
    run.clearRequestLog();
    control->sendCommand (deviceKey(), shared::CommandManager::saveProfile, juce::Array<juce::var> { 0 });
    ASSERT_TRUE (run.waitForRequest ("SET CUR entity=66 selector=8 ")) << run.requestLog() << log();

    for (const int delayMs : { 0, 1, 2, 30 })
    {
        SCOPED_TRACE (delayMs);

        // The user is on slot 1, at the device too.
        run.clearRequestLog();
        select (1);
        ASSERT_TRUE (run.waitForRequest ("SET CUR entity=66 selector=6 channel=0 length=4 data=01000000")) << run.requestLog() << log();
        const auto profileZero = name (0);
        const auto newName = "ROOM " + juce::String (delayMs);

        sendProfile ("Room");
        run.clearRequestLog();
        const auto repliesBefore = soundId.getNumReplies();
        control->answerImport (true, 0, newName, 0);

        if (delayMs > 0)
            juce::Thread::sleep (delayMs);   // the other client's timing, not a wait for a condition

        select (0);

        ASSERT_TRUE (soundId.waitForReplies (repliesBefore + 1)) << log();
        EXPECT_EQ (soundId.getReplies()[repliesBefore].status, statusOk) << log();

        // The two clients' messages race to the server. A selection that got there first went to the
        // device before the new slot was made; otherwise it waited for the save.
        const auto selectZero = juce::String ("SET CUR entity=66 selector=6 channel=0 length=4 data=00000000");
        ASSERT_TRUE (run.waitForRequest (selectZero)) << run.requestLog() << log();
        const auto requests = run.requestLog();
        const auto selectedAt = requests.indexOf (selectZero), madeAt = requests.indexOf ("SET CUR entity=66 selector=7 ");
        const auto savedAt = requests.indexOf ("SET CUR entity=66 selector=8 ");
        ASSERT_GE (madeAt, 0) << requests;
        EXPECT_GE (savedAt, madeAt) << requests;
        const bool selectedFirst = selectedAt < madeAt;

        if (! selectedFirst)
        {
            EXPECT_LT (savedAt, selectedAt) << requests;
        }

        const auto finalSlot = [&]
        {
            for (int s = 1; s < 32; ++s)
                if (name (s) == newName)
                    return s;

            return -1;
        };

        ASSERT_TRUE (pumpMessagesUntil ([&] { return finalSlot() > 0; })) << log();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) current()["value"] == (selectedFirst ? finalSlot() : 0); })) << log();
        EXPECT_EQ (name (0), profileZero);

        // The new slot holds the imported profile, and profile 0 its own settings.
        ASSERT_TRUE (recall (finalSlot())) << run.requestLog() << log();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) trim() == 1.5; })) << trim().toString();
        ASSERT_TRUE (recall (0)) << run.requestLog() << log();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return trim() == trimOfZero; })) << trim().toString() << " instead of " << trimOfZero.toString()
                                                                                 << (selectedFirst ? " (selected first)" : "");

    }
}

TEST_F (SoundIdImportsWithOtherClients, AControlProgramThatRestartsWhileAQuestionIsOpenIsAskedAgainAndTwoProfilesGetTwoFinalStatuses)
{
    sendProfile ("First");
    sendProfile ("Second", 2);
    EXPECT_EQ (soundId.getReplies()[1].status, statusDeclined) << "the replaced question got no final status";

    // The control program goes with the prompt showing and comes back.
    control.reset();
    control = std::make_unique<RecordingControlClient> (run.serviceType);
    ASSERT_TRUE (control->waitUntilConnected());
    ASSERT_TRUE (control->waitForNotices (1)) << log();
    EXPECT_EQ (control->notices[0], "109 Second");

    control->answerImport (true, 0, "SECOND", 0);
    ASSERT_TRUE (soundId.waitForReplies (4)) << log();
    EXPECT_EQ (soundId.getReplies()[3].status, statusOk) << log();
    EXPECT_EQ (soundId.getNumReplies(), 4u);
}

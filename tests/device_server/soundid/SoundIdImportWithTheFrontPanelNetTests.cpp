// SoundID imports into the simulated TAVRA through the device server's own code (USB device manager,
// device models, network device server, SoundID manager), SoundID Reference played by a fake and the
// control program by a recording client, while the device's front panel selects another profile at a
// chosen moment of the import. The device's change reaches the server only through its change polling.

#include "device_server/soundid/SoundIdManager.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/network/RawPeer.h"
#include "tests/support/soundid/FakeSoundIdReference.h"
#include "tests/support/soundid/RecordingControlClient.h"
#include "tests/support/soundid/SoundIdDocuments.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Maronel::TavraSoundId;
using namespace tavra::test;

namespace
{
    constexpr int numSlots = 32, panelSlot = 2;   // the panel goes to ATMOS 7.1.4
    constexpr double trimOfL = 1.5, trimOfR = -0.5, delayOfL = 2.0;

    struct SoundIdImportOnTheTavraWithItsFrontPanel : public PrivateNetworkTest
    {
        void SetUp() override
        {
            PrivateNetworkTest::SetUp();

            if (IsSkipped())
                return;

            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
            ASSERT_NE (simulator.plug ("tavra", id), nullptr);
            server = std::make_unique<UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
            ASSERT_TRUE (pumpMessagesUntil ([this] { return name (panelSlot) == "ATMOS 7.1.4"; }, 30000));

            manager = std::make_unique<SoundIdManager> (soundIdController, SoundIdManager::Settings {
                {}, [] { return false; }, {}, makeUniqueServiceType ("_sid"), SoundIdProfileImportHandler::defaultDeviceTimeLimitMs, 120000 });
            manager->attach (server->controller, server->server.getDevicesTree(), &server->commands);
            ASSERT_TRUE (manager->startServer());
            ASSERT_TRUE (peer.connect (soundIdController.getPort()));
            ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->getAcceptedConnections().size() == 1; }));

            control = std::make_unique<RecordingControlClient> (serviceType);
            ASSERT_TRUE (control->waitUntilConnected());
            ASSERT_TRUE (pumpMessagesUntil ([this]
            {
                return server->controller.getNodeStateManager().getFirstNodeOfType (maronel::network::NodeType::ControlClient) != nullptr;
            }));
        }

        void TearDown() override
        {
            manager.reset();
            control.reset();
            server.reset();
            UacLib::ClockManager::deleteInstance();
        }

        juce::ValueTree state() const      { return server->server.getDevicesTree().getChildWithName ("Device").getChildWithName ("State"); }
        juce::ValueTree profiles() const   { return state().getChildWithName ("Profiles"); }

        juce::var parameter (const juce::ValueTree& parent, const char* param) const
        {
            return shared::tree::findChildParameter (parent, param)["value"];
        }

        juce::String name (int slot) const    { return parameter (profiles().getChildWithProperty ("index", slot), "name").toString(); }
        juce::ValueTree output (int id) const { return state().getChildWithName ("Outputs").getChildWithProperty ("outputId", id); }

        juce::String atDevice (const juce::String& command) const    { return juce::String (simulator.execute (command).text); }
        /** The slot the device has selected (its control is a little-endian 32-bit number). */
        int selectedAtDevice() const    { return (int) (juce::int8) atDevice ("get " + juce::String (id) + " 66 6 0").substring (0, 2).getHexValue32(); }

        /** A slot as the device stores it: name, validity, checksum and data. */
        juce::String stored (int slot) const
        {
            const auto slotText = " " + juce::String (slot);
            return atDevice ("get " + juce::String (id) + " 67 6" + slotText) + " " + atDevice ("get " + juce::String (id) + " 67 9" + slotText)
                 + " " + atDevice ("get " + juce::String (id) + " 67 10" + slotText)
                 + " " + atDevice ("get-mem " + juce::String (id) + " 66 " + juce::String (slot << 8) + " 36864");
        }

        std::vector<juce::String> storedSlots() const
        {
            std::vector<juce::String> all;

            for (int slot = 0; slot < numSlots; ++slot)
                all.push_back (stored (slot));

            return all;
        }

        /** A client's selection, through the server, waited for at the device and in the tree. */
        bool select (int slot)
        {
            shared::tree::findChildParameter (profiles(), "CurProfile").setProperty ("value", slot, nullptr);
            return pumpMessagesUntil ([&] { return selectedAtDevice() == slot && (int) parameter (profiles(), "CurProfile") == slot; });
        }

        /** A command as a client sends it, waited for until the device reported it done. */
        bool run (int commandId, const juce::var& argument)
        {
            const auto before = parameter (profiles(), "profileMgrDone");
            control->sendCommand ((int) server->server.getDevicesTree().getChildWithName ("Device")["key"], commandId,
                                  juce::Array<juce::var> { argument });
            return pumpMessagesUntil ([&] { return parameter (profiles(), "profileMgrDone") != before; });
        }

        static juce::String document()
        {
            const std::vector<double> gain { 0.5, 0, 0, 1, 0, 0 };
            return soundIdDocument ("Room", { SoundIdChannel { "L", trimOfL, delayOfL, { gain }, {} }, SoundIdChannel { "R", trimOfR, 0.0, { gain }, {} } });
        }

        /** The profile sent, accepted, asked about and answered; the final status SoundID Reference gets. */
        int importAndWait (int mode, const juce::String& slotName, int index)
        {
            const auto repliesBefore = peer.getNumReplies(), noticesBefore = (size_t) control->notices.size();
            ProfileMessage message;
            message.text = document();

            if (! peer.send (message) || ! peer.waitForReplies (repliesBefore + 1) || ! control->waitForNotices (noticesBefore + 1))
                return -1;

            control->answerImport (true, mode, slotName, index);

            if (! peer.waitForReplies (repliesBefore + 2))
                return -1;

            return peer.getReplies()[repliesBefore + 1].status;
        }

        int findSlotNamed (const juce::String& slotName) const
        {
            for (int slot = 0; slot < numSlots; ++slot)
                if (name (slot) == slotName)
                    return slot;

            return -1;
        }

        /** Whether the slot holds the imported values: recalled after the live values went elsewhere. */
        bool holdsTheImport (int slot)
        {
            shared::tree::findChildParameter (output (1), "Trim").setProperty ("value", 0.0, nullptr);
            shared::tree::findChildParameter (output (2), "Trim").setProperty ("value", 0.0, nullptr);

            if (! pumpMessagesUntil ([this] { return (double) parameter (output (1), "Trim") == 0.0; }) || ! select (0) || ! select (slot))
                return false;

            return pumpMessagesUntil ([this]
            {
                return (double) parameter (output (1), "Trim") == trimOfL && (double) parameter (output (2), "Trim") == trimOfR
                    && (double) parameter (output (1), "Dly") == delayOfL;
            });
        }

        /** How many requests the device took between the answer and the save (the save not counted): the
            import's own, the panel rule's "after" for "just before the save".
        */
        int setsBeforeTheSave() const
        {
            int sets = 0;

            for (const auto& line : simulator.requestLines (id))
            {
                if (line.startsWith ("SET CUR entity=66 selector=8 "))
                    return sets;

                sets += line.startsWith ("SET ") ? 1 : 0;
            }

            return -1;
        }

        /** How many reads of the selected slot the device took before the save. */
        int selectionReadsBeforeTheSave() const
        {
            int reads = 0;

            for (const auto& line : simulator.requestLines (id))
            {
                if (line.startsWith ("SET CUR entity=66 selector=8 "))
                    return reads;

                reads += line.startsWith ("GET CUR entity=66 selector=6 ") ? 1 : 0;
            }

            return -1;
        }

        void clearRequestLog() const    { simulator.execute ("clear-log " + juce::String (id)); }

        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        const juce::String serviceType = makeUniqueServiceType();
        std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        SimulatedUsbAudio simulator;
        std::unique_ptr<UsbDeviceServer> server;
        NetworkController soundIdController;
        std::unique_ptr<SoundIdManager> manager;
        FakeSoundIdReference peer;
        std::unique_ptr<RecordingControlClient> control;
    };

    // When the front panel selects the other profile, counted in the device's requests (SETs) after the
    // answer: with the device making or selecting the slot, at the first data write, amid them, after
    // the last (just before the save), and right after the save.
    // The import's own reads too: right after the read that precedes the save, before the save is sent.
    enum class When { never, withTheSlot, atTheFirstWrite, amidTheWrites, afterTheLastWrite, afterTheReadBeforeTheSave, afterTheSave };

    const char* nameOf (When when)
    {
        switch (when)
        {
            case When::never:               return "never";
            case When::withTheSlot:         return "with the slot";
            case When::atTheFirstWrite:     return "at the first data write";
            case When::amidTheWrites:       return "amid the data writes";
            case When::afterTheLastWrite:   return "after the last data write";
            case When::afterTheReadBeforeTheSave: return "after the read before the save";
            case When::afterTheSave:        return "right after the save";
        }

        return "?";
    }
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, AnImportToldImportedIsInItsOwnSlotWhateverTheMomentThePanelSelectsAnotherAndNoOtherProfileChanges)
{
    for (const int mode : { 0, 1 })
    {
        // Counted in a round without the panel; the first import into a device writes a few records more.
        int requestsOfTheImport = -1;

        int readsOfTheImport = -1;

        for (const auto when : { When::never, When::never, When::withTheSlot, When::atTheFirstWrite, When::amidTheWrites,
                                 When::afterTheLastWrite, When::afterTheReadBeforeTheSave, When::afterTheSave })
        {
            SCOPED_TRACE (juce::String (mode == 0 ? "new slot, panel " : "overwrite, panel ") + nameOf (when));
            const auto slotName = "ROOM " + juce::String (mode) + juce::String ((int) when);
            int target = -1;

            if (mode == 1)
            {
                // The slot to overwrite starts with the device's defaults, each round alike; the user is elsewhere.
                ASSERT_TRUE (run (shared::CommandManager::newProfile, "TARGET " + juce::String ((int) when)));
                ASSERT_TRUE (pumpMessagesUntil ([&]
                {
                    target = findSlotNamed ("TARGET " + juce::String ((int) when));
                    return target >= 0 && (bool) parameter (profiles().getChildWithProperty ("index", target), "profileValid")
                        && (int) parameter (profiles(), "CurProfile") == target;
                }));
            }

            ASSERT_TRUE (select (0));
            ASSERT_TRUE (pumpPostedMessages());
            const auto before = storedSlots();
            const auto noticesBefore = control->notices.size();
            clearRequestLog();

            if (when != When::never)
            {
                ASSERT_GT (requestsOfTheImport, 3);
                const auto after = when == When::withTheSlot ? "after=1" : when == When::atTheFirstWrite ? (mode == 0 ? "after=2" : "after=3")
                                 : when == When::amidTheWrites ? "after=" + juce::String (requestsOfTheImport / 2 + 1)
                                 : when == When::afterTheLastWrite ? "after=" + juce::String (requestsOfTheImport)
                                 : juce::String ("entity=66 selector=8");
                // The import's last read of the selection (manager unit 66, selector 6) before the save.
                const auto rule = when == When::afterTheReadBeforeTheSave ? "direction=get entity=66 selector=6 after=" + juce::String (readsOfTheImport)
                                                                          : "direction=set " + after;
                ASSERT_GT (readsOfTheImport, 0);
                ASSERT_TRUE (simulator.execute ("panel " + juce::String (id) + " select=" + juce::String (panelSlot) + " " + rule).ok);
            }

            const auto status = importAndWait (mode, slotName, target);

            if (when == When::never)
            {
                requestsOfTheImport = setsBeforeTheSave();
                readsOfTheImport = selectionReadsBeforeTheSave();
            }

            const auto own = mode == 0 ? [&]
            {
                for (int slot = 0; slot < numSlots; ++slot)
                    if (before[(size_t) slot] != stored (slot) && slot != panelSlot && name (slot).startsWith (slotName))
                        return slot;

                return findSlotNamed (slotName);
            }() : target;

            // A selection after the save leaves the import in its slot: imported, and the user's selection
            // stands. The reads before the save vary with the change records the server reads meanwhile,
            // so the panel may come at the save's read or after the save: either outcome is to be exact.
            const bool inItsSlot = when == When::never || when == When::afterTheSave || when == When::afterTheReadBeforeTheSave;
            juce::String failure;

            if (when == When::afterTheSave)
            {
                EXPECT_EQ (status, statusOk);
                EXPECT_EQ (selectedAtDevice(), panelSlot);
            }

            if (status == statusOk)
            {
                EXPECT_TRUE (inItsSlot) << "imported although the panel selected slot " << panelSlot;
                ASSERT_GE (own, 0);
                EXPECT_EQ (name (own), slotName);
                EXPECT_TRUE (holdsTheImport (own)) << "slot " << own << ": trims " << parameter (output (1), "Trim").toString() << ", "
                                                   << parameter (output (2), "Trim").toString() << ", delay " << parameter (output (1), "Dly").toString();
            }
            else
            {
                EXPECT_EQ (status, statusDeclined);
                EXPECT_TRUE (! inItsSlot || when == When::afterTheReadBeforeTheSave);
                // After the prompt (109), the failure in words, naming the slot the panel selected.
                ASSERT_TRUE (control->waitForNotices (noticesBefore + 2));
                failure = control->notices[(int) noticesBefore + 1];
                EXPECT_TRUE (failure.startsWith ("110 Profile import failed: ")) << failure;
                EXPECT_TRUE (failure.contains ("profile slot " + juce::String (panelSlot))) << failure;

                if (mode == 0)
                {
                    // The slot the import made is gone again: no failure leaves one behind.
                    EXPECT_EQ (own, -1) << name (own);
                    EXPECT_TRUE (pumpMessagesUntil ([&] { return findSlotNamed (slotName + " (IMPORT FAILED)") < 0; }));
                }
                else
                {
                    EXPECT_TRUE (pumpMessagesUntil ([&] { return name (target).startsWith ("TARGET"); })) << "not named back: " << name (target);
                }
            }

            // Every other profile as it was, byte for byte (the overwritten one too while nothing was
            // saved), or named in the failure as one the device may have saved over.
            ASSERT_TRUE (pumpPostedMessages());
            const bool ownSaved = status == statusOk;

            for (int slot = 0; slot < numSlots; ++slot)
            {
                if (! (slot == own && ownSaved) && ! failure.contains ("profile slot " + juce::String (slot) + " (\""))
                {
                    EXPECT_EQ (stored (slot), before[(size_t) slot]) << "slot " << slot;
                }
            }

            simulator.execute ("clear-failures " + juce::String (id));
        }
    }
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, ASaveTheDeviceRefusesEndsAsNotImportedAndIsToldOnceAndLeavesNoHalfMadeSlot)
{
    for (const auto* refusal : { "stall", "error", "timeout" })
    {
        SCOPED_TRACE (refusal);
        const auto slotName = "REFUSED " + juce::String (refusal).toUpperCase();
        ASSERT_TRUE (select (0));
        const auto before = storedSlots();
        const auto noticesBefore = control->notices.size();
        LogCapture log;
        ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=set entity=66 selector=8 count=1 status=" + refusal).ok);

        EXPECT_EQ (importAndWait (0, slotName, 0), statusDeclined);
        ASSERT_TRUE (control->waitForNotices (noticesBefore + 2));
        EXPECT_EQ (control->notices[(int) noticesBefore + 1], "110 Profile import failed: the device refused to save the profile.");
        EXPECT_EQ (log.countStartingWith ("SoundID import saved on the device"), 0);

        // The new slot is deleted again: every slot is as it was.
        ASSERT_TRUE (pumpPostedMessages());
        EXPECT_EQ (findSlotNamed (slotName), -1);
        EXPECT_EQ (findSlotNamed (slotName + " (IMPORT FAILED)"), -1);

        for (int slot = 0; slot < numSlots; ++slot)
        {
            EXPECT_EQ (stored (slot), before[(size_t) slot]) << "slot " << slot;
        }

        EXPECT_EQ (control->notices.size(), (int) noticesBefore + 2) << control->notices.joinIntoString ("; ");
    }
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, AValueTheDeviceRefusesEndsAsNotImportedIsToldOnceAndLeavesTheUsersSlotsAndSelectionAsTheyWere)
{
    struct RefusedValue
    {
        const char* what;       // as the failure names it
        const char* request;    // the simulator's keys of that write
    };

    // The left speaker's trim and delay (output control unit 15, channel 1), and the coefficient set of
    // its room-correction band 0 at 48 kHz (unit 65, memory address 0x8000 | 1 << 8 | 1 << 5).
    const RefusedValue values[] {
        { "the device refused Trim of output 1", "entity=15 selector=2 channel=1" },
        { "the device refused Dly of output 1", "entity=15 selector=8 channel=1" },
        { "the device refused coef48 of band 0, room-correction channel 1", "entity=65 request=mem selector=129 channel=32" },
    };

    int round = 0;

    for (const int mode : { 0, 1 })
        for (const auto& value : values)
            for (const auto* status : { "stall", "error", "timeout" })
            {
                SCOPED_TRACE (juce::String (mode == 0 ? "new slot, " : "overwrite, ") + value.what + ", " + status);
                const auto slotName = "REFUSED " + juce::String (++round);
                int target = -1;

                if (mode == 1)
                {
                    ASSERT_TRUE (run (shared::CommandManager::newProfile, "TARGET " + juce::String (round)));
                    ASSERT_TRUE (pumpMessagesUntil ([&]
                    {
                        target = findSlotNamed ("TARGET " + juce::String (round));
                        return target >= 0 && (bool) parameter (profiles().getChildWithProperty ("index", target), "profileValid")
                            && (int) parameter (profiles(), "CurProfile") == target;
                    }));
                }

                ASSERT_TRUE (select (0));

                // The live values differ from the import's, so that each of them is written.
                const auto band0 = state().getChildWithName ("RoomCorrection").getChildWithProperty ("index", 1).getChildWithProperty ("index", 0);
                shared::tree::findChildParameter (output (1), "Trim").setProperty ("value", 0.0, nullptr);
                shared::tree::findChildParameter (output (1), "Dly").setProperty ("value", 0.0, nullptr);
                shared::tree::findChildParameter (band0, "coef48").setProperty ("value", "[1, 0, 0, 0, 0]", nullptr);
                ASSERT_TRUE (pumpMessagesUntil ([&]
                {
                    return (double) parameter (output (1), "Trim") == 0.0 && (double) parameter (output (1), "Dly") == 0.0;
                })) << "trim " << parameter (output (1), "Trim").toString() << ", delay " << parameter (output (1), "Dly").toString();
                ASSERT_TRUE (pumpPostedMessages());

                const auto before = storedSlots();
                const auto noticesBefore = control->notices.size();
                ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=set count=1 status=" + status + " "
                                                + value.request).ok);

                EXPECT_EQ (importAndWait (mode, slotName, target), statusDeclined);
                ASSERT_TRUE (control->waitForNotices (noticesBefore + 2));
                EXPECT_TRUE (control->notices[(int) noticesBefore + 1].startsWith (juce::String ("110 Profile import failed: ") + value.what))
                    << control->notices[(int) noticesBefore + 1];

                // Nothing was saved, the new slot is gone, an overwritten one has its name back, and the
                // user's slot is selected again.
                ASSERT_TRUE (pumpPostedMessages());

                for (int slot = 0; slot < numSlots; ++slot)
                {
                    EXPECT_EQ (stored (slot), before[(size_t) slot]) << "slot " << slot;
                }

                EXPECT_EQ (selectedAtDevice(), 0);
                EXPECT_EQ (findSlotNamed (slotName), -1);
                EXPECT_EQ (control->notices.size(), (int) noticesBefore + 2) << control->notices.joinIntoString ("; ");
                simulator.execute ("clear-failures " + juce::String (id));
            }
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, ARefusedSaveOverAProfileLeavesItsNameItsContentsAndTheUsersSelectionAsTheyWere)
{
    constexpr int overwritten = 1;

    for (const auto* refusal : { "stall", "error", "timeout" })
    {
        SCOPED_TRACE (refusal);
        ASSERT_TRUE (select (0));
        const auto nameBefore = name (overwritten);
        const auto before = storedSlots();
        const auto noticesBefore = control->notices.size();
        ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=set entity=66 selector=8 count=1 status=" + refusal).ok);

        EXPECT_EQ (importAndWait (1, "T2 SAVE " + juce::String (refusal).toUpperCase(), overwritten), statusDeclined);
        ASSERT_TRUE (control->waitForNotices (noticesBefore + 2));
        EXPECT_EQ (control->notices[(int) noticesBefore + 1], "110 Profile import failed: the device refused to save the profile.");

        ASSERT_TRUE (pumpPostedMessages());
        EXPECT_EQ (name (overwritten), nameBefore);
        EXPECT_EQ (selectedAtDevice(), 0);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! (bool) parameter (profiles(), "unsavedChanges"); }));

        for (int slot = 0; slot < numSlots; ++slot)
        {
            EXPECT_EQ (stored (slot), before[(size_t) slot]) << "slot " << slot;
        }
    }
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, AFailedImportOverTheSelectedProfileLeavesItSelectedWithItsStoredValuesLiveAndNothingUnsaved)
{
    // A refusal at each stage of the writes: the first value, one after some were taken, the last
    // kind (a room-correction block), and the save itself.
    const char* const refusals[] {
        "status=stall entity=15 selector=2 channel=1",
        "status=error entity=15 selector=8 channel=1",
        "status=timeout entity=65 request=mem selector=129 channel=32",
        "status=error entity=66 selector=8",
    };

    const auto band0 = [this] { return state().getChildWithName ("RoomCorrection").getChildWithProperty ("index", 1).getChildWithProperty ("index", 0); };
    const auto liveValues = [&]
    {
        return parameter (output (1), "Trim").toString() + " " + parameter (output (1), "Dly").toString() + " "
             + parameter (output (2), "Trim").toString() + " " + parameter (band0(), "coef48").toString();
    };

    int round = 0;

    for (const auto* refusal : refusals)
    {
        SCOPED_TRACE (refusal);
        const auto mine = "MINE " + juce::String (++round);

        // The user's own profile, saved with values of its own and selected.
        ASSERT_TRUE (run (shared::CommandManager::newProfile, mine));
        int slot = -1;
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            slot = findSlotNamed (mine);
            return slot >= 0 && (int) parameter (profiles(), "CurProfile") == slot;
        }));
        shared::tree::findChildParameter (output (1), "Trim").setProperty ("value", -1.0, nullptr);
        shared::tree::findChildParameter (output (1), "Dly").setProperty ("value", 1.0, nullptr);
        shared::tree::findChildParameter (band0(), "coef48").setProperty ("value", "[1, 0, 0, 0, 0]", nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (double) parameter (output (1), "Trim") == -1.0 && (double) parameter (output (1), "Dly") == 1.0; }));
        ASSERT_TRUE (run (shared::CommandManager::saveProfile, 0));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! (bool) parameter (profiles(), "unsavedChanges"); }));
        ASSERT_TRUE (pumpPostedMessages());

        const auto before = storedSlots();
        const auto liveBefore = liveValues();
        const auto noticesBefore = control->notices.size();
        ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=set count=1 " + refusal).ok);

        EXPECT_EQ (importAndWait (1, "OVER " + juce::String (round), slot), statusDeclined);
        ASSERT_TRUE (control->waitForNotices (noticesBefore + 2));
        EXPECT_TRUE (control->notices[(int) noticesBefore + 1].startsWith ("110 Profile import failed: ")) << control->notices[(int) noticesBefore + 1];

        // The profile comes back as it is stored: its name, its values live, nothing left unsaved.
        EXPECT_TRUE (pumpMessagesUntil ([&]
        {
            return liveValues() == liveBefore && ! (bool) parameter (profiles(), "unsavedChanges") && name (slot) == mine;
        })) << liveValues() << " instead of " << liveBefore << (parameter (profiles(), "unsavedChanges") ? ", unsaved" : "") << ", " << name (slot);
        EXPECT_EQ (selectedAtDevice(), slot);
        EXPECT_TRUE (atDevice ("get " + juce::String (id) + " 66 13 0").startsWith ("00")) << "unsaved at the device";

        for (int other = 0; other < numSlots; ++other)
        {
            EXPECT_EQ (stored (other), before[(size_t) other]) << "slot " << other;
        }

        simulator.execute ("clear-failures " + juce::String (id));
    }
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, AfterTheProfileSlotsStallForThreeSecondsTheServersSlotFlagsAreTheDevicesWithinTwoSeconds)
{
    constexpr int changed = 5;
    const auto validAtDevice = [this] (int slot) { return atDevice ("get " + juce::String (id) + " 67 9 " + juce::String (slot)).startsWith ("01"); };
    const auto flagsAreTheDevices = [&]
    {
        for (int slot = 0; slot < numSlots; ++slot)
            if ((bool) parameter (profiles().getChildWithProperty ("index", slot), "profileValid") != validAtDevice (slot))
                return false;

        return true;
    };

    ASSERT_TRUE (flagsAreTheDevices());
    ASSERT_FALSE (validAtDevice (changed));

    // The slot unit stops answering; meanwhile the device fills a slot (its change record is read, the slot's flags are not).
    ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=get entity=67 status=stall").ok);
    const auto stallStarted = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (simulator.execute ("set-mem " + juce::String (id) + " 66 " + juce::String (changed << 8) + " 0102030405").ok);
    ASSERT_TRUE (validAtDevice (changed));
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        const auto lines = simulator.requestLines (id);
        return std::any_of (lines.begin(), lines.end(), [] (const auto& line) { return line.startsWith ("GET CUR entity=67 selector=9 channel=5 "); });
    }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - stallStarted >= 3000.0; }, 10000));
    ASSERT_TRUE (simulator.execute ("clear-failures " + juce::String (id)).ok);

    const auto answeringAgain = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (pumpMessagesUntil (flagsAreTheDevices, 2000));
    EXPECT_LE (juce::Time::getMillisecondCounterHiRes() - answeringAgain, 2000.0);
    EXPECT_TRUE ((bool) parameter (profiles().getChildWithProperty ("index", changed), "profileValid"));
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, TwentyFiveFailedImportsIntoNewSlotsLeaveAtMostOneFailedSlotBehind)
{
    const auto slotsInUse = [this]
    {
        int inUse = 0;

        for (int slot = 0; slot < numSlots; ++slot)
            inUse += atDevice ("get " + juce::String (id) + " 67 9 " + juce::String (slot)).startsWith ("01") ? 1 : 0;

        return inUse;
    };

    const auto inUseBefore = slotsInUse();

    // The save refused, or the left speaker's trim, by turns.
    for (int round = 0; round < 25; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (select (0));
        shared::tree::findChildParameter (output (1), "Trim").setProperty ("value", 0.0, nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return (double) parameter (output (1), "Trim") == 0.0; }));
        ASSERT_TRUE (pumpPostedMessages());
        const auto rule = round % 2 == 0 ? "entity=66 selector=8" : "entity=15 selector=2 channel=1";
        ASSERT_TRUE (simulator.execute ("fail " + juce::String (id) + " request direction=set count=1 " + rule).ok);

        // The failure in words (110) comes after the prompt (109) before the next profile is sent.
        const auto noticesBefore = control->notices.size();
        EXPECT_EQ (importAndWait (0, "FAILING " + juce::String (round), 0), statusDeclined);
        EXPECT_TRUE (control->waitForNotices (noticesBefore + 2));
        simulator.execute ("clear-failures " + juce::String (id));
    }

    ASSERT_TRUE (pumpPostedMessages());
    int failedSlots = 0;

    for (int slot = 0; slot < numSlots; ++slot)
        failedSlots += name (slot).endsWith ("(IMPORT FAILED)") ? 1 : 0;

    EXPECT_LE (failedSlots, 1);
    EXPECT_LE (slotsInUse(), inUseBefore + 1);
}

TEST_F (SoundIdImportOnTheTavraWithItsFrontPanel, LeavingAnEditedProfileWithoutSavingItGivesItsOwnEqBackWhenItIsSelectedAgain)
{
    // The gain of the left speaker's room-correction band 0, as the profiles panel edits it.
    const auto gain = [this]
    {
        const auto band = state().getChildWithName ("RoomCorrection").getChildWithProperty ("index", 1).getChildWithProperty ("index", 0);
        juce::ValueTree found;
        shared::tree::findDescendantWithProperty (band, "param", "name", "G", found);
        return found;
    };

    const auto setGain = [&] (double dB)
    {
        gain().setProperty ("value", dB, nullptr);
        return pumpMessagesUntil ([&] { return (double) gain()["value"] == dB && (bool) parameter (profiles(), "unsavedChanges"); });
    };

    const auto slotWithGain = [&] (double dB, const juce::String& slotName)
    {
        return setGain (dB) && run (shared::CommandManager::saveToANewProfile, slotName)
            && pumpMessagesUntil ([&] { return findSlotNamed (slotName) >= 0; });
    };

    ASSERT_TRUE (slotWithGain (-2.0, "EQ A"));
    ASSERT_TRUE (slotWithGain (4.0, "EQ B"));
    const auto a = findSlotNamed ("EQ A"), b = findSlotNamed ("EQ B");

    // Each slot recalls its own EQ.
    ASSERT_TRUE (select (a));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) gain()["value"] == -2.0; })) << gain()["value"].toString();

    // An edit left with DON'T SAVE (the other slot selected at once) is gone when the slot comes back.
    ASSERT_TRUE (setGain (6.0));
    ASSERT_TRUE (select (b));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) gain()["value"] == 4.0; })) << gain()["value"].toString();
    ASSERT_TRUE (select (a));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) gain()["value"] == -2.0; })) << gain()["value"].toString();
    EXPECT_FALSE ((bool) parameter (profiles(), "unsavedChanges"));

    // The device's own preset slots alike, with the gains their data holds (tavra.gen.py): each pair left
    // without saving an edit, one way and back.
    struct Preset { int slot; double gainDb; };
    const Preset presets[][2] { { { 0, 0.0 }, { 1, -3.0 } }, { { 1, -3.0 }, { 2, 2.0 } }, { { 2, 2.0 }, { 0, 0.0 } } };

    for (const auto& [edited, other] : presets)
    {
        SCOPED_TRACE ("preset slot " + juce::String (edited.slot) + ", then " + juce::String (other.slot));
        ASSERT_TRUE (select (edited.slot));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) gain()["value"] == edited.gainDb; })) << gain()["value"].toString();
        ASSERT_TRUE (setGain (6.0));
        ASSERT_TRUE (select (other.slot));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) gain()["value"] == other.gainDb; })) << gain()["value"].toString();
        ASSERT_TRUE (select (edited.slot));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) gain()["value"] == edited.gainDb; })) << gain()["value"].toString();
        EXPECT_FALSE ((bool) parameter (profiles(), "unsavedChanges"));
    }
}

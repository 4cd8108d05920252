// The profiles panel bound to a device server in this process with the simulated TAVRA plugged in, its
// commands sent as the control program sends them.

#include "control_app/shell/DeviceCommandSender.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/control_app/panels/profiles/ProfilesTestSupport.h"
#include "tests/support/control_app/SimulatedTavraTest.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::profiles;

namespace
{
    constexpr const char* instanceId = "USB\\SIM\\TAVRA-PROFILES";
    // The entity number that the profile requests carry in the simulator's log, as in entity=66.
    constexpr int managerUnit = 66;

    struct ProfilesPanelNetTest : SimulatedTavraTest
    {
        ProfilesPanelNetTest() : SimulatedTavraTest (instanceId, "_pp") {}

        void SetUp() override
        {
            // Waits for the slot's name as well as the number of children, so the panel is not
            // bound to a tree that is only partly filled.
            startServer ([this] { return profiles().getNumChildren() >= 35 && slotName (0).isNotEmpty(); });

            // A skip or fatal failure inside startServer returns only from that function, so it
            // has to be checked here before the client is used.
            if (IsSkipped() || HasFatalFailure())
                return;

            sender = std::make_unique<DeviceCommandSender> (client->controller);
            describeDevice (*service);

            panel.getAlerts().setRequestDelay (0);
            // Does nothing, so that a quit request cannot end the test program.
            panel.quitApplication = [] {};
            panel.setBounds (0, 0, 300, 600);
            panel.setProfiles (profiles(), device().getChildWithName ("CMDs"), service, [this] (int id, const juce::var& value)
            {
                // Fails the test, naming the command, when the sender refuses it; otherwise a
                // later wait would just run out without a reason.
                EXPECT_TRUE (sender->send (device(), id, { value })) << "command " << id;
            });
        }

        // Takes things down in the reverse order of use: the open alert, the panel's hold on the
        // tree and the sender, then the client and server. GoogleTest also calls this after a
        // skipped SetUp, when sender is still null.
        void TearDown() override
        {
            if (auto* window = panel.getAlerts().getCurrentAlertWindow(); window != nullptr && window->isCurrentlyModal (false))
                window->exitModalState (0);

            panel.clear();
            sender.reset();
            SimulatedTavraTest::TearDown();
        }

        juce::ValueTree profiles() const  { return device().getChildWithName ("State").getChildWithName ("Profiles"); }
        juce::String slotName (int slot) const
        {
            return valueOf (profiles().getChildWithProperty ("index", slot), "name").toString();
        }

        // The value is given as hex bytes with the lowest first, so a 32-bit 1 is written
        // 01000000.
        void setOnDevice (int selector, const char* hex)
        {
            ASSERT_TRUE (simulator.execute ("set " + juce::String (instanceId) + " " + juce::String (managerUnit) + " "
                                            + juce::String (selector) + " 0 " + hex).ok);
        }

        /** The position in the device's request log of the last request that starts so; -1 when none. */
        int lastRequestStartingWith (const juce::String& start) const
        {
            // Searches from the end to find the latest match. Two results can then be compared to
            // tell which request reached the device later.
            const auto lines = simulator.requestLines (instanceId);

            for (int i = lines.size(); --i >= 0;)
                if (lines[i].startsWith (start))
                    return i;

            return -1;
        }

        std::unique_ptr<DeviceCommandSender> sender;
        shared::ValueModelServicePtr service = std::make_shared<shared::ValueModelService>();
        juce::ValueTree windowState { "MainWindow" };
        ProfilesPanel panel { windowState };
    };
}

TEST_F (ProfilesPanelNetTest, ANewProfileFromThePanelLandsInTheDevicesNextFreeSlotUnderItsName)
{
    panel.promptNewProfile();
    answer (panel.getAlerts(), "CREATE NEW PROFILE", "CREATE PROFILE", juce::String ("net mix"));

    // Slots 0 to 2 are taken, so the device picks slot 3. The name appears only after the command
    // has gone out and the change has come back, hence the wait.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return slotName (3) == "NET MIX"; }));
    EXPECT_EQ (simulator.countRequests (instanceId, "SET CUR entity=66 selector=7"), 1);
    // The device makes the new profile current by itself, and that report may arrive after the
    // name.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return panel.getCurrentTile() != nullptr && panel.getCurrentTile()->getIndex() == 3; }));
    EXPECT_TRUE (panel.findTileOfSlot (3)->isVisible());
}

TEST_F (ProfilesPanelNetTest, SavingAsANewProfileBeforeASwitchRecallsTheOtherSlotOnlyAfterTheDeviceStoredIt)
{
    setOnDevice (13, "01000000");   // the device reports unsaved changes
    // Until the report has reached the tile, the click below would recall slot 1 without asking.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return panel.getCurrentTile() != nullptr && panel.getCurrentTile()->isUnsaved(); }));

    panel.findTileOfSlot (1)->activate ({});
    answer (panel.getAlerts(), "'STUDIO A' currently has some unsaved changes", "SAVE TO A NEW PROFILE");
    answer (panel.getAlerts(), "SAVE NEW PROFILE", "SAVE PROFILE", juce::String ("late"));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return slotName (3) == "LATE"; }));
    // Selector 6 is the recall, and the data is slot 1 with its lowest byte first. It is waited
    // for separately because it follows the save.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return simulator.countRequests (instanceId, "SET CUR entity=66 selector=6 channel=0 length=4 data=01000000") == 1; }));
    EXPECT_EQ ((int) valueOf (profiles(), "CurProfile"), 1);
    EXPECT_EQ (simulator.countRequests (instanceId, "SET CUR entity=66 selector=15"), 1);

    // The recall reached the device after the save, not before it.
    const auto saveLine = lastRequestStartingWith ("SET CUR entity=66 selector=15");
    // The space after 6 keeps selectors that merely begin with 6 from matching.
    const auto recallLine = lastRequestStartingWith ("SET CUR entity=66 selector=6 ");

    // A missing save gives -1, and any recall would then seem to come after it, so its presence is
    // checked first.
    EXPECT_GE (saveLine, 0);
    EXPECT_GT (recallLine, saveLine);
}

// A change made in the mirror goes out in the synchroniser's next window; a command sent in the same
// call would overtake it, and a save right after a drag would save the step before the last.
TEST_F (ProfilesPanelNetTest, ASaveSentRightAfterAVolumeChangeSavesTheChange)
{
    auto volume = shared::tree::findChildParameter (state().getChildWithName ("Outputs").getChildWithProperty ("index", 0), "Vol");
    ASSERT_TRUE (volume.isValid());
    // The target must differ from the present volume, because writing an equal value is no change
    // and would send nothing: -25 becomes -26, and anything else becomes -25.
    const auto target = (double) volume["value"] == -25.0 ? -26.0 : -25.0;
    // Drops the requests made while connecting, so the counts of 1 below cover only this test.
    ASSERT_TRUE (simulator.execute ("clear-log " + juce::String (instanceId)).ok);

    volume.setProperty ("value", target, nullptr);
    // No message is pumped between the two lines, so the volume change is still waiting to go out
    // when the save is requested.
    ASSERT_TRUE (DeviceCommandSender (client->controller, &client->devices).send (device(), shared::CommandManager::saveProfile, { 0 }));

    // Both requests have to be in the log before their places are compared; the order of these two
    // waits says nothing about the order of arrival.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return simulator.countRequests (instanceId, "SET CUR entity=66 selector=8") == 1; }));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return simulator.countRequests (instanceId, "SET CUR entity=15 selector=2 channel=0") == 1; }));

    const auto volumeLine = lastRequestStartingWith ("SET CUR entity=15 selector=2 channel=0");
    const auto saveLine = lastRequestStartingWith ("SET CUR entity=66 selector=8");

    // The volume must have the lower place in the log, as the device saves whatever it holds when
    // the save arrives. A failure prints the whole log.
    EXPECT_LT (volumeLine, saveLine) << simulator.requestLines (instanceId).joinIntoString ("\n");
}

// A profile exported from the mirrored simulated TAVRA and imported again through the control
// program's import dialogues, by a device server in this process that runs the import.

#include "control_app/shell/DeviceCommandSender.h"
#include "control_app/shell/ProfileExportDialogue.h"
#include "control_app/shell/ProfileImportDialogueManager.h"
#include "device_server/app/ProfileImportManager.h"
#include "tests/control_app/shell/ProfileDialogueTestSupport.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/ScopedSimulatedClocks.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavra::test;
using namespace tavra::test::profiledialogues;

namespace
{
    // Names the plugged device both in plug and in the request counts, so the two must use the
    // same string.
    constexpr const char* instanceId = "USB\\SIM\\TAVRA-IMPORT";

    // Runs both ends of the link in one process. The server drives the simulated driver and
    // publishes its devices tree, the client mirrors that tree, and the dialogues work on the
    // mirror while their commands go back through sender. Members that others refer to are
    // declared first: issues before importer, importer before server, client before sender, so the
    // default destruction order suits them too.
    struct ProfileImportNetTest : ::testing::Test
    {
        void SetUp() override
        {
            // Skipping here leaves SetUp before the pointers below are filled. TearDown still
            // runs, so it has to cope with a null clocks, server, client and sender.
            if (! simulator.isUsable())
                GTEST_SKIP() << "cannot load the simulated driver " << SimulatedUsbAudio::findLibrary().getFullPathName();

            clocks = std::make_unique<ScopedSimulatedClocks> (simulator);
            server = std::make_unique<UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });

            // As the device server does: the import is offered before the device arrives.
            importer.attach (server->server.getDevicesTree(), &server->commands);
            ASSERT_NE (simulator.plug ("tavra", instanceId), nullptr);

            client = std::make_unique<TestClient> (serviceType, makeUniqueNodeId());
            sender = std::make_unique<DeviceCommandSender> (client->controller);
            // The mirror fills while messages are pumped. The child count alone would not show
            // that names have arrived, so slot 0 must have one as well.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return profiles().getNumChildren() >= 35 && slotName (0).isNotEmpty(); }));

            // The import dialogue is given this service rather than the tree, so the mirrored
            // value models have to be in it before a test starts.
            for (const auto& vm : device().getChildWithName ("VMs"))
                service->addValueModel (vm);

            alerts.setRequestDelay (0);
            host.alerts = &alerts;
            host.mainWindowState = windowState;
            // Looks up sender at call time, so a dialogue must not send once TearDown has reset
            // it.
            host.sendCommand = [this] (const juce::ValueTree& target, int id, const juce::Array<juce::var>& arguments)
            {
                return sender->send (target, id, arguments);
            };
        }

        void TearDown() override
        {
            // A failed assertion can leave an alert open. Passing false also finds a window that
            // is modal but not the foremost one.
            if (auto* window = alerts.getCurrentAlertWindow(); window != nullptr && window->isCurrentlyModal (false))
                window->exitModalState (0);

            // Leaving a modal state delivers its callbacks through the message loop, so they are
            // pumped while sender and client still exist.
            pumpPostedMessages();
            // The sender was built on the client's controller and goes before it. The clocks were
            // made before the server and go after it.
            sender.reset();
            client.reset();
            server.reset();
            clocks.reset();
        }

        juce::ValueTree device() const    { return client->getFirstMirror().getChildWithName ("Devices").getChild (0); }
        juce::ValueTree profiles() const  { return device().getChildWithName ("State").getChildWithName ("Profiles"); }
        // Finds the slot by its "index" property, not by its position among the children.
        juce::String slotName (int slot) const
        {
            return valueOf (profiles().getChildWithProperty ("index", slot), "name").toString();
        }

        TemporaryFolder folder;
        // Takes its value from folder, which therefore has to be declared above it.
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost deviceServerHost;
        SimulatedUsbAudio simulator;
        std::unique_ptr<ScopedSimulatedClocks> clocks;
        const juce::String serviceType = makeUniqueServiceType ("_pi");
        std::vector<int> issues;
        // The callback appends NO_ISSUE as well as real issues, which is why the test can demand a
        // filled list after a good import.
        shared::ProfileImportManager importer { "1.1.1", { "14:1.1.0" },
                                                [this] (shared::importExport::COMPATIBILITY_ISSUE_TYPE issue) { issues.push_back (issue); },
                                                shared::getProfileFileKey() };
        std::unique_ptr<UsbDeviceServer> server;
        std::unique_ptr<TestClient> client;
        std::unique_ptr<DeviceCommandSender> sender;
        shared::ValueModelServicePtr service = std::make_shared<shared::ValueModelService>();
        shared::ui::AlertWindowManager alerts;
        juce::ValueTree windowState { "MainWindow" };
        ProfileDialogueHost host;
    };
}

// Follows one profile through export, the three import alerts, the requests the simulated device
// receives, and the values that come back into the mirror.
TEST_F (ProfileImportNetTest, AnExportedProfileImportedOverAnotherSlotReachesThatSlotOfTheDeviceUnderTheNewName)
{
    const auto file = folder.getChildFile ("studio.tpf");
    ProfileExportDialogue exports;
    // Answers from within the call, so the exported file can be checked straight afterwards
    // without pumping messages.
    exports.chooseFile = [&] (juce::Component*, const juce::File&, ProfileExportDialogue::FileChosen onChosen) { onChosen (file); };
    exports.exportProfile (host, device(), -1, {});
    ASSERT_TRUE (file.existsAsFile());

    ProfileImportDialogueManager imports;
    imports.importProfile (host, device(), service, file.getFullPathName());
    // The name is typed in lower case, "net import", and is expected back from the device as "NET
    // IMPORT".
    answer (alerts, "NAME PROFILE", "OVERWRITE EXISTING PROFILE", juce::String ("net import"));
    ASSERT_NE (waitForAlert (alerts, "OVERWRITE PROFILE?"), nullptr);
    // The overwrite dialogue is only dereferenced after its alert has been seen, and the row has
    // to be selected before OK takes the selection.
    imports.getOverwriteDialogue()->getList().selectRow (1);   // MIX ROOM, slot 1
    answer (alerts, "OVERWRITE PROFILE?", "OK");
    answer (alerts, "CONFIRM", "CONFIRM");

    // The device server recalls the slot and writes the file's settings and the name into it.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return slotName (1) == "NET IMPORT"; }));
    // The four data bytes 01 00 00 00 read as 1 in little-endian order, the slot selected in the
    // list.
    EXPECT_EQ (simulator.countRequests (instanceId, "SET CUR entity=66 selector=6 channel=0 length=4 data=01000000"), 1);
    EXPECT_EQ (simulator.countRequests (instanceId, "SET CUR entity=67 selector=6 channel=1"), 1);
    // Without this the last check would pass on an empty list, where both counts are 0.
    ASSERT_FALSE (issues.empty());

    // Slot 1 held the same settings: only the name changed. The device reports that write done too, and
    // the import ends with the save, the slot then holding what the device shows.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return simulator.countRequests (instanceId, "SET CUR entity=66 selector=8 ") == 1; }))
        << "no save after the import";
    // The flag is read from the mirror, which changes only after the server has reported the save,
    // so it is waited for.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return (int) valueOf (profiles(), "unsavedChanges") == 0; }));
    EXPECT_EQ (std::count (issues.begin(), issues.end(), shared::importExport::NO_ISSUE), (std::ptrdiff_t) issues.size());
}

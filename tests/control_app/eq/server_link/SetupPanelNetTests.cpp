// The set-up panel bound to a device server in this process with the simulated TAVRA plugged in: what the
// user sets reaches the device.

#include "control_app/eq/SetupPanel.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/ScopedSimulatedClocks.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    constexpr const char* instanceId = "USB\\SIM\\TAVRA-SETUP-PANEL";

    struct SetupPanelNetTest : ::testing::Test
    {
        void SetUp() override
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "cannot load the simulated driver " << SimulatedUsbAudio::findLibrary().getFullPathName();

            ASSERT_NE (simulator.plug ("tavra", instanceId), nullptr);
            clocks = std::make_unique<ScopedSimulatedClocks> (simulator);
            server = std::make_unique<UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
            client = std::make_unique<TestClient> (serviceType, makeUniqueNodeId());
            ASSERT_TRUE (pumpMessagesUntil ([this] { return state().getChildWithName ("Outputs").getNumChildren() > 3
                                                            && state().getChildWithName ("RoomCorrection").isValid()
                                                            && state().getChildWithName ("Profiles").isValid(); }, 10000));

            // As the control program binds a device: a service over the device's own descriptions, and
            // the device's undo histories.
            service->clear();

            for (const auto& vm : device().getChildWithName ("VMs"))
                service->addValueModel (vm);

            UndoManagerRegistry::getInstance()->setState (device());
            panel = std::make_unique<SetupPanel> (windowState, EqPanel::CommandHost {});
            panel->setSize (622, 592);
            panel->setDevice (state(), service, &clipboard);
        }

        void TearDown() override
        {
            panel.reset();
            UndoManagerRegistry::deleteInstance();
            client.reset();
            server.reset();
            clocks.reset();
        }

        juce::ValueTree device() const   { return client->getFirstMirror().getChildWithName ("Devices").getChild (0); }
        juce::ValueTree state() const    { return device().getChildWithName ("State"); }

        /** The requests that reached the device since the log was cleared, polling reads left out. */
        juce::StringArray writes() const
        {
            juce::StringArray sets;

            for (const auto& line : simulator.requestLines (instanceId))
                if (line.startsWith ("SET"))
                    sets.add (line.upToLastOccurrenceOf (" status=", false, false));

            return sets;
        }

        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost host;
        SimulatedUsbAudio simulator;
        std::unique_ptr<ScopedSimulatedClocks> clocks;
        const juce::String serviceType = makeUniqueServiceType ("_sp");
        std::unique_ptr<UsbDeviceServer> server;
        std::unique_ptr<TestClient> client;
        shared::ValueModelServicePtr service = std::make_shared<shared::ValueModelService>();
        juce::ValueTree windowState { "MainWindow" };
        EqClipboard clipboard;
        std::unique_ptr<SetupPanel> panel;
    };
}

TEST_F (SetupPanelNetTest, ATrimSetInTheSetupPanelReachesTheSelectedOutputOfTheDevice)
{
    struct Case { int output; double db; juce::StringArray sent; };
    const Case cases[] {
        // The output's trim control, dB x 256 in 4 bytes, on the output's own channel.
        { 3, -3.0, { "SET CUR entity=15 selector=2 channel=3 length=4 data=00fdffff" } },
        { 5, 2.5,  { "SET CUR entity=15 selector=2 channel=5 length=4 data=80020000" } },
    };

    for (const auto& c : cases)
    {
        windowState.setProperty ("OutputSelected", c.output, nullptr);
        auto& trim = panel->getSpeakerSetup().getTrimSlider();
        ASSERT_TRUE (trim.getParameter().isValid()) << c.output;

        ASSERT_TRUE (simulator.execute ("clear-log " + juce::String (instanceId)).ok);
        trim.setValue (c.db, juce::sendNotificationSync);

        EXPECT_TRUE (pumpMessagesUntil ([&] { return writes() == c.sent; }, 5000)) << c.output << ": " << writes().joinIntoString (" | ");
        EXPECT_TRUE (UndoManagerRegistry::getUndoManager (c.output)->canUndo()) << c.output;
    }
}

// The set-up panel bound to a device server in this process with the simulated TAVRA plugged in: what the
// user sets reaches the device.

#include "control_app/eq/SetupPanel.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/SimulatedTavraTest.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    constexpr const char* instanceId = "USB\\SIM\\TAVRA-SETUP-PANEL";

    struct SetupPanelNetTest : SimulatedTavraTest
    {
        SetupPanelNetTest() : SimulatedTavraTest (instanceId, "_sp") {}

        void SetUp() override
        {
            // The panel has something to bind to only once all three trees have arrived; the wait
            // is limited to 10 seconds.
            startServer ([this] { return state().getChildWithName ("Outputs").getNumChildren() > 3
                          && state().getChildWithName ("RoomCorrection").isValid()
                          && state().getChildWithName ("Profiles").isValid(); }, 10000);

            // A skip or fatal failure inside startServer ends only that call, so it has to be
            // checked here. The panel then stays null, which TearDown allows for.
            if (IsSkipped() || HasFatalFailure())
                return;

            // As the control program binds a device: the device's descriptions and its undo histories.
            describeDevice (*service);

            UndoManagerRegistry::getInstance()->setState (device());
            panel = std::make_unique<SetupPanel> (windowState, EqPanel::CommandHost {});
            panel->setSize (622, 592);
            panel->setDevice (state(), service, &clipboard);
        }

        void TearDown() override
        {
            // The panel goes first, while the registry and the service it is bound to still exist;
            // the base class is torn down last.
            panel.reset();
            UndoManagerRegistry::deleteInstance();
            SimulatedTavraTest::TearDown();
        }


        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        shared::ValueModelServicePtr service = std::make_shared<shared::ValueModelService>();
        juce::ValueTree windowState { "MainWindow" };
        EqClipboard clipboard;
        std::unique_ptr<SetupPanel> panel;
    };
}

TEST_F (SetupPanelNetTest, ATrimSetInTheSetupPanelReachesTheSelectedOutputOfTheDevice)
{
    struct Case { int output; double db; juce::StringArray sent; };
    // Least significant byte first: -3.0 x 256 is -768, fffffd00 as 32 bits, sent as 00fdffff; 2.5
    // x 256 is 640, 00000280, sent as 80020000.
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

        // Emptied for each case, as the writes are compared whole: one left over from the case
        // before would make the comparison fail.
        ASSERT_TRUE (simulator.execute ("clear-log " + juce::String (instanceId)).ok);
        trim.setValue (c.db, juce::sendNotificationSync);

        // The edit does not reach the simulated device within setValue, so messages are pumped
        // until the write shows up, for up to 5 seconds.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return writes() == c.sent; }, 5000)) << c.output << ": " << writes().joinIntoString (" | ");
        EXPECT_TRUE (UndoManagerRegistry::getUndoManager (c.output)->canUndo()) << c.output;
    }
}

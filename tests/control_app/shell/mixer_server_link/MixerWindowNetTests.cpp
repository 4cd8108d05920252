// The mixer window bound to a device server in this process with the simulated TAVRA plugged in: what the
// user moves reaches the device.

#include "control_app/shell/MixerWindow.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/SimulatedTavraTest.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    constexpr const char* instanceId = "USB\\SIM\\TAVRA-MIXER-WINDOW";

    struct MixerWindowNetTest : SimulatedTavraTest
    {
        MixerWindowNetTest() : SimulatedTavraTest (instanceId, "_mw") {}

        void SetUp() override
        {
            // Waits for the three mixes and the outputs before going on, because the window is
            // given these child trees below and would otherwise be bound to invalid ones.
            startServer ([this] { return state().getChildWithName ("Mixer").getNumChildren() == 3
                          && state().getChildWithName ("Outputs").isValid(); }, 10000);

            // A skip or fatal failure inside startServer only returns from that function, so it
            // has to be asked for here before the client is used.
            if (IsSkipped() || HasFatalFailure())
                return;

            describeDevice (*service);

            window = std::make_unique<MixerWindow> (juce::ValueTree ("MixerWindow"), [] {}, commands, client->meters);
            window->setMixer (state().getChildWithName ("Mixer"), state().getChildWithName ("Inputs"), service);
            window->setOutputs (state().getChildWithName ("Outputs"), service);
        }

        void TearDown() override
        {
            // The window was given the client's meters, so it goes before the base class takes its
            // side down.
            window.reset();
            SimulatedTavraTest::TearDown();
        }


        // Selects a mix by handing the master section a finished click on that mix's header: press
        // and release share one position, and the event is marked as not dragged.
        void selectMix (int index)
        {
            auto& master = window->getMixerComponent().getMaster();
            auto* header = master.getMixHeader (index);
            const auto now = juce::Time::getCurrentTime();
            master.mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), { 3.0f, 3.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              header, header, now, { 3.0f, 3.0f }, now, 1, false });
        }

        // Declared before the object that makes it the default, and the window after both, so that
        // destruction runs in the opposite order.
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        shared::ValueModelServicePtr service = std::make_shared<shared::ValueModelService>();
        juce::ApplicationCommandManager commands;
        std::unique_ptr<MixerWindow> window;
    };
}

TEST_F (MixerWindowNetTest, AFaderMovedInTheMixerWindowReachesTheDeviceAsTheSetCurOfThatMixAndChannel)
{
    struct Case { int mix; double db; juce::StringArray sent; };
    // The data is little-endian: -10.5 × 256 = -2688 = 0xfffff580, sent as 80f5ffff, and 6 × 256 =
    // 0x600, sent as 00060000.
    const Case cases[] {
        // The first channel (Mic 1) of a mix: channel 0 × 3 + the mix, dB × 256 in 4 bytes.
        { 1, -10.5, { "SET CUR entity=71 selector=6 channel=1 length=4 data=80f5ffff" } },
        { 0, 6.0,   { "SET CUR entity=71 selector=6 channel=0 length=4 data=00060000" } },
    };

    for (const auto& c : cases)
    {
        // The strips show the selected mix, so it is chosen before the fader is fetched.
        selectMix (c.mix);
        auto& strips = window->getMixerComponent().getChannelStrips();
        ASSERT_EQ (strips.getSelectedMix(), c.mix);
        auto* fader = strips.getSlot (0)->getStrip (0)->getFader();
        ASSERT_NE (fader, nullptr);

        // Cleared just before the move, so that the log compared below holds only what the fader
        // caused.
        ASSERT_TRUE (simulator.execute ("clear-log " + juce::String (instanceId)).ok);
        fader->setValue (c.db, juce::sendNotificationSync);

        // The whole list must match, so a duplicate or additional write in the log does not pass.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return writes() == c.sent; }, 5000)) << c.mix << ": " << writes().joinIntoString (" | ");
    }
}

TEST_F (MixerWindowNetTest, ACueMixesVolumeKnobReachesBothChannelsOfItsBus)
{
    selectMix (1);
    auto& knob = window->getMixerComponent().getMaster().getMixContent (1)->getVolumeKnob();
    ASSERT_TRUE (knob.getParameter().isValid());

    ASSERT_TRUE (simulator.execute ("clear-log " + juce::String (instanceId)).ok);
    knob.setValue (-6.0, juce::sendNotificationSync);

    // -6 × 256 = -1536 = 0xfffffa00, written once for each of the two channels and in this order.
    const juce::StringArray sent { "SET CUR entity=12 selector=2 channel=3 length=4 data=00faffff",
                                   "SET CUR entity=12 selector=2 channel=4 length=4 data=00faffff" };
    EXPECT_TRUE (pumpMessagesUntil ([&] { return writes() == sent; }, 5000)) << writes().joinIntoString (" | ");
}

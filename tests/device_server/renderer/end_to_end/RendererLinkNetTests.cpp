/*
 * Runs the renderer link end to end between a fake renderer advertised on the network, a simulated
 * USB device and a client's view of the state tree. A change made at one of them must show at the
 * others: as a parameter under "Renderers", as a SET CUR write in the simulator's log, or as a
 * layout request received by the fake. These effects arrive later, through the message loop, so
 * the tests pump messages until a condition holds. Each test first connects to the discovered
 * renderer.
 */
#include "control_app/panels/system/RendererTabComponent.h"
#include "device_server/renderer/DeviceServerRenderers.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/SimulatedTavraTest.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/RendererAdvertisement.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    using tavra::test::pumpMessagesUntil;

    // The active layout is an index into the names, counted from 0: with two names, 1 is the
    // second.
    Dolby::Comms::MonitoringSpeakerLayout makeLayout (std::vector<std::string> names, int active)
    {
        Dolby::Comms::MonitoringSpeakerLayout layout;
        layout.availableLayouts = std::move (names);
        layout.activeLayout = active;
        layout.isSwitchable = true;
        return layout;
    }

    // The data is a 32-bit little-endian number, so 1 reads 01000000. The flag goes up before the
    // layout names are written and down after them.
    const juce::String flagUp = "SET CUR entity=60 selector=10 channel=0 length=4 data=01000000";
    const juce::String flagDown = "SET CUR entity=60 selector=10 channel=0 length=4 data=00000000";

    // Holds for indexes 0 to 9 only, as the index becomes the second hex digit of the first byte:
    // 1 gives 01000000.
    juce::String activeLayoutWrite (int index)
    {
        return "SET CUR entity=60 selector=11 channel=0 length=4 data=0" + juce::String (index) + "000000";
    }

    /** The device server as the program starts it, its renderers first, with a renderer advertised on the
        network; the client mirrors the device's "Renderers" node.
    */
    struct RendererLinkTest : public tavra::test::SimulatedTavraTest
    {
        RendererLinkTest() : SimulatedTavraTest ("USB\\SIM\\TAVRA-RENDERER", "_rl") {}

        void SetUp() override
        {
            fake->confirmWrites (true);
            // The layout is in place before the fake is advertised, so whoever connects finds
            // index 1 active.
            fake->setLayout (makeLayout ({ "[1] 5.1", "[2] 7.1.4" }, 1));
            advertisement.emplace (rendererType.toStdString(), fake->getAddress().port, "Studio Renderer");
            // The fake's port goes into the settings because an address typed by a client carries
            // none.
            renderers = std::make_unique<DeviceServerRenderers> (DolbyRenderer::Settings { rendererType.toStdString(), fake->getAddress().port });
            startServer ([this] { return param ("Trgt").isValid(); });
        }

        void TearDown() override
        {
            // Devices go before the renderers they follow.
            SimulatedTavraTest::TearDown();
            renderers.reset();
        }

        juce::ValueTree renderersNode() const         { return state().getChildWithName ("Renderers"); }
        // Gives an invalid tree while the parameter is absent, which is how the tests see that one
        // has been taken away.
        juce::ValueTree param (const juce::String& name) const { return shared::tree::findChildParameter (renderersNode(), name); }

        // Names in one of the device's value maps: map 3 lists the targets, map 4 the monitoring
        // formats. A map that does not exist gives an empty array.
        juce::StringArray entries (int vmId) const
        {
            juce::StringArray names;

            for (const auto& key : device().getChildWithName ("VMs").getChildWithProperty ("vmId", vmId))
                names.add (key["name"].toString());

            return names;
        }

        /** A client's write, as a control of the renderer tab makes it. */
        void clientSets (const juce::String& name, const juce::var& value)
        {
            auto p = param (name);
            ASSERT_TRUE (p.isValid()) << name;
            p.setProperty ("value", value, nullptr);
        }

        bool waitForValue (const juce::String& name, const juce::var& value)
        {
            return pumpMessagesUntil ([&] { return param (name).isValid() && param (name)["value"] == value; });
        }

        /** Chooses the renderer found on the network and waits until its layouts show. */
        void connectToTheDiscoveredRenderer()
        {
            // The three are NONE, the renderer found and MANUAL ADDRESS, so target 1 below is the
            // renderer found.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return entries (3).size() == 3; })) << entries (3).joinIntoString ("|");
            // The advertisement comes from this machine, so the entry bears its own host name.
            ASSERT_EQ (entries (3)[1], juce::SystemStats::getComputerName() + ".local");
            clientSets ("Trgt", 1);
            ASSERT_TRUE (waitForValue ("MonFrmt", 1));
        }

        // The value is set in the simulator, on the device's side, so the server has to learn of
        // it from the device. The index must be a single digit.
        void frontPanelChooses (int index)
        {
            ASSERT_TRUE (simulator.execute ("set " + juce::String (simulatedInstance) + " 60 11 0 0" + juce::String (index) + "000000").ok);
        }

        // A service type of its own keeps the test from finding other renderers on the network.
        const juce::String rendererType = tavra::test::makeUniqueServiceType ("_dlb");
        std::unique_ptr<tavra::test::FakeRenderer> fake = std::make_unique<tavra::test::FakeRenderer>();
        std::optional<tavra::test::RendererAdvertisement> advertisement;
        std::unique_ptr<DeviceServerRenderers> renderers;
    };
}

TEST_F (RendererLinkTest, ADiscoveredRendererChosenByAClientShowsItsLayoutsOnTheDeviceAndAsTheFormat)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    EXPECT_EQ ((int) param ("ActRndr")["value"], 0);
    EXPECT_FALSE (param ("MonFrmt").isValid());
    // From here on the log holds only what choosing the renderer causes.
    simulator.execute ("clear-log " + juce::String (simulatedInstance));

    connectToTheDiscoveredRenderer();

    // The "[1] " and "[2] " prefixes are taken off and NONE is put in front.
    EXPECT_EQ (entries (4), juce::StringArray ({ "NONE", "5.1", "7.1.4" }));
    // The active layout is written last, so once it shows, the names and flags before it are in
    // the log too.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return writes().contains (activeLayoutWrite (1)); }));
    const auto sent = writes();
    // The names are sent as zero-ended ASCII: 35 2e 31 00 is "5.1", 4 bytes long, and "7.1.4"
    // takes 6.
    const auto names = sent.indexOf ("SET CUR entity=60 selector=12 channel=0 length=4 data=352e3100");
    // At least 1, because the entry before it is read next; a missing entry would give -1.
    ASSERT_GE (names, 1) << sent.joinIntoString ("\n");
    EXPECT_EQ (sent[names - 1], flagUp);
    EXPECT_EQ (sent[names + 1], "SET CUR entity=60 selector=12 channel=1 length=6 data=372e312e3400");
    EXPECT_EQ (sent[names + 2], flagDown);
    EXPECT_EQ (sent[names + 3], activeLayoutWrite (1));
}

TEST_F (RendererLinkTest, TheActiveLayoutFollowsTheRendererTheClientAndTheFrontPanel)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    connectToTheDiscoveredRenderer();

    // The renderer switches by itself.
    simulator.execute ("clear-log " + juce::String (simulatedInstance));
    fake->pushLayout (makeLayout ({ "[1] 5.1", "[2] 7.1.4" }, 0));
    ASSERT_TRUE (waitForValue ("MonFrmt", 0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return writes().contains (activeLayoutWrite (0)); }));

    // A client asks; the renderer hears it and confirms, and the device follows.
    simulator.execute ("clear-log " + juce::String (simulatedInstance));
    clientSets ("MonFrmt", 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return writes().contains (activeLayoutWrite (1)); })) << writes().joinIntoString ("\n");
    // A single request: the switch the renderer made by itself was not sent back to it as one.
    EXPECT_EQ (fake->getRequestedLayouts(), (std::vector<std::int32_t> { 1 }));

    // The device's front panel chooses; the renderer hears it and the format follows its confirmation.
    frontPanelChooses (0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fake->getRequestedLayouts().size() == 2; }));
    EXPECT_EQ (fake->getRequestedLayouts().back(), 0);
    EXPECT_TRUE (waitForValue ("MonFrmt", 0));
}

TEST_F (RendererLinkTest, NoneClearsAndATypedAddressConnectsAgain)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    connectToTheDiscoveredRenderer();

    clientSets ("ActRndr", 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! param ("Trgt").isValid() && ! param ("MonFrmt").isValid(); }));
    // The log was not cleared in this test, so the count includes the writes made while
    // connecting. The last write must be the raised flag.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return writes().size() >= 10 && writes()[writes().size() - 1] == flagUp; }));

    clientSets ("ActRndr", 0);
    // The target comes back as 0, not as the renderer chosen before.
    ASSERT_TRUE (waitForValue ("Trgt", 0));
    // Target 2 is the manual address, and choosing it brings up an empty CustTrgt.
    clientSets ("Trgt", 2);
    ASSERT_TRUE (waitForValue ("CustTrgt", ""));
    // With the old link seen to close, the format that appears below must come from a new
    // connection.
    ASSERT_TRUE (fake->waitForClose());

    clientSets ("CustTrgt", "127.0.0.1");
    EXPECT_TRUE (waitForValue ("MonFrmt", 1));
}

TEST_F (RendererLinkTest, ARendererThatVanishesTakesTheFormatAndItsTargetWithIt)
{
    if (IsSkipped() || HasFatalFailure())
        return;

    connectToTheDiscoveredRenderer();

    // The control program's tab, shown while the link drops.
    auto service = std::make_shared<shared::ValueModelService>();
    describeDevice (*service);
    RendererTabComponent tab;
    tab.setSize (1000, 700);
    tab.setDevice (state(), service);
    EXPECT_EQ (tab.getStateLabel().getText(), "CONNECTED");

    // Destroying the fake drops the link, and withdrawing the advertisement takes its entry off
    // the target list.
    fake.reset();
    advertisement.reset();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! param ("MonFrmt").isValid(); }));
    // Read without further pumping: the label has to change along with the tree that lost the
    // format.
    EXPECT_EQ (tab.getStateLabel().getText(), "UNAVAILABLE");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return entries (3) == juce::StringArray ({ "NONE", "MANUAL ADDRESS" }); })) << entries (3).joinIntoString ("|");
}

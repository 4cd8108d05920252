#include "tests/device_server/control_surface/SurfaceTestSupport.h"

#include "device_server/app/NetworkDeviceFilter.h"
#include "device_server/control_surface/ControlSurfaceAdapter.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/tree/TreeQuery.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

using namespace tavra::test;

namespace
{
    /** The device server over the simulated driver, with the control-surface adapter on its published
        devices as the program builds it.
    */
    class SurfaceOverTheDeviceServer : public SurfaceTest
    {
    protected:
        void SetUp() override
        {
            SurfaceTest::SetUp();

            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
            // The simulated devices need no time to settle after a plug.
            UsbDeviceManager::Settings settings { &simulator.getDeviceList(), false };
            settings.arrivalDelayMs = 100;
            server = std::make_unique<UsbDeviceServer> (makeUniqueServiceType(), settings);
        }

        void TearDown() override
        {
            adapter.reset();
            server.reset();
            UacLib::ClockManager::deleteInstance();
            SurfaceTest::TearDown();
        }

        void startAdapter()
        {
            adapter = std::make_unique<ControlSurfaceAdapter> (&server->commands, server->server.getDevicesTree(),
                [] (const juce::ValueTree& tree, std::vector<int> ids, ControlSurfaceAdapter::DeviceCallback added, ControlSurfaceAdapter::DeviceCallback removed)
                {
                    return std::make_shared<NetworkDeviceFilter> (tree, std::move (ids), std::move (added), std::move (removed));
                });
        }

        static bool nodeRegistered()
        {
            const auto node = fake::findNode ("14_MDM_EUCON");
            return node != nullptr && fake::object (node).registered;
        }

        juce::ValueTree publishedDevice (const std::string& id) const
        {
            return server->server.getDevicesTree().getChildWithProperty ("uid", juce::String (id));
        }

        void unplug (const std::string& id)
        {
            simulator.execute ("unplug " + juce::String (id));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! publishedDevice (id).isValid(); }));
        }

        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost host;
        const std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        SimulatedUsbAudio simulator;
        std::unique_ptr<UsbDeviceServer> server;
        std::unique_ptr<ControlSurfaceAdapter> adapter;
    };
}

TEST_F (SurfaceOverTheDeviceServer, ATavraIsOfferedAsOneNodeWithItsProcessorsAndStrips)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));

    const auto node = fake::object (fake::findNode ("14_MDM_EUCON"));
    EXPECT_EQ (node.visibleName, "TAVRA - MDM");
    EXPECT_EQ (node.friendlyName, "TAVRA - MDM");
    EXPECT_EQ (node.application, "TAVRA Control");
    EXPECT_EQ (node.frozen, 0);
    EXPECT_EQ (fake::countCalls ("EuConManagerInitializeV21"), 1);

    // The monitor and key-command processors, then a strip per input of the main mix and per cue mix.
    const auto mixer = publishedDevice (id).getChildWithName ("State").getChildWithName ("Mixer");
    juce::ValueTree mainMix;
    shared::tree::findDescendantWithProperty (mixer, "Mix", "index", 0, mainMix);
    int inputs = 0, cueMixes = 0;

    for (const auto& pair : mainMix)
        inputs += pair.hasType ("Pair") ? pair.getNumChildren() - (int) (findParam (pair, "StereoLink", false).isValid() ? 1 : 0) : 0;

    for (const auto& mix : mixer)
        cueMixes += mix.hasType ("Mix") && (int) mix["index"] != 0 ? 1 : 0;

    ASSERT_EQ ((int) node.processors.size(), 2 + inputs + cueMixes);
    EXPECT_EQ (fake::object (node.processors[1]).persistenceId, "Key Commands");
    EXPECT_EQ (fake::object (node.processors[2]).persistenceId, "channel_0");
    const auto firstCue = fake::object (node.processors[(size_t) (2 + inputs)]);
    EXPECT_EQ (firstCue.persistenceId, "channel_" + std::to_string (inputs));
    EXPECT_EQ (firstCue.attributes.at ("44"), "Mix");
    EXPECT_EQ (fake::object (fake::primitiveAt (fake::findControl ("name", node.processors[(size_t) (2 + inputs)]), 0)).texts[0], "CUE A");

    // Every later change of the tree reports the device again; the node is never built twice.
    server->server.getDevicesTree().getChildWithName ("Device").appendChild (juce::ValueTree ("Extra"), nullptr);
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (fake::countCalls ("EuNodeConstructor"), 1);
    EXPECT_EQ (fake::countCalls ("EuConRegisterNode"), 1);
}

TEST_F (SurfaceOverTheDeviceServer, AFaderOnAnInputStripReachesTheDevice)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));

    const auto strip = fake::findProcessor ("channel_0");
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (fake::surfaceSetsFloat (fake::primitiveAt (fake::findControl ("fader", strip), 0), -10.0f));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return simulator.countRequests (id, "SET CUR entity=71 selector=6 channel=0 length=4 data=00f6ffff") == 1; }))
        << simulator.requestLines (id).joinIntoString ("\n");
}

TEST_F (SurfaceOverTheDeviceServer, UnpluggingTakesTheNodeDownAndReplugginBuildsItOnce)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));

    // Gone while its knobs' tables may still be loading: nothing is left to load.
    unplug (id);
    EXPECT_TRUE (KnobTableQueue::getInstance().isEmpty());
    EXPECT_EQ (fake::findNode ("14_MDM_EUCON"), nullptr);
    EXPECT_EQ (fake::countCalls ("EuConUnregisterNode"), 1);
    EXPECT_EQ (fake::countCalls ("EuNodeUnregisterAllProcessors"), 1);
    EXPECT_EQ (fake::countLive (fake::ObjectType::processor), 0);
    EXPECT_EQ (fake::countLive (fake::ObjectType::control), 0);

    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (fake::countCalls ("EuConRegisterNode"), 2);
    EXPECT_EQ (fake::countCalls ("EuNodeConstructor"), 2);
}

TEST_F (SurfaceOverTheDeviceServer, OnlyTheMainProductGetsANodeAndOnlyOneUnitOfIt)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("lumo", id + "-LUMO"), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return publishedDevice (id + "-LUMO").getChildWithName ("State").isValid(); }));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (fake::countCalls ("EuNodeConstructor"), 0);

    // A TAVRA Mini reported to the adapter gets no node either.
    juce::ValueTree mini ("Device");
    mini.setProperty ("name", "TAVRA Mini", nullptr).setProperty ("pid", 0x0013, nullptr).appendChild (juce::ValueTree ("State"), nullptr);
    adapter->deviceAdded (mini);
    EXPECT_EQ (fake::countLive (fake::ObjectType::node), 0);
    EXPECT_EQ (fake::countCalls ("EuNodeRegisterProcessor"), 0);

    // A second TAVRA is not offered (one node per product), said once; its going leaves the first one's node.
    LogCapture log;
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));
    ASSERT_NE (simulator.plug ("tavra", id + "-2"), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.countStartingWith ("EuCon: another TAVRA") == 1; }));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (log.countStartingWith ("EuCon: another TAVRA"), 1);
    EXPECT_EQ (fake::countCalls ("EuConRegisterNode"), 1);
    EXPECT_EQ (fake::countLive (fake::ObjectType::node), 1);

    unplug (id + "-2");
    EXPECT_TRUE (nodeRegistered());
    unplug (id);
    EXPECT_FALSE (nodeRegistered());
}

TEST_F (SurfaceOverTheDeviceServer, WithoutTheLibraryTheServerRunsAndTheMappingSaysOnceItIsOff)
{
    LogCapture log;
    tavra::platform::EuConLibrary::bind ({});
    startAdapter();
    EXPECT_TRUE (adapter->getNodeManager().hasFailedToInitialise());
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return publishedDevice (id).getChildWithName ("State").isValid(); }));
    unplug (id);

    EXPECT_EQ (log.countStartingWith ("EuCon:"), 1);
    EXPECT_EQ (fake::countAllCalls(), 0);
}

TEST_F (SurfaceOverTheDeviceServer, AManagerThatFailsToInitialiseBuildsNothingAndDestroysNothing)
{
    fake::setInitializeResult (3);
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return publishedDevice (id).getChildWithName ("State").isValid(); }));
    adapter.reset();

    ASSERT_EQ (fake::countAllCalls(), 1);
    EXPECT_EQ (fake::calls()[0].name, "EuConManagerInitializeV21");
}

TEST_F (SurfaceOverTheDeviceServer, ASurfaceFloodReachesTheDeviceAsOneWriteOfItsLastValue)
{
    startAdapter();
    ASSERT_NE (simulator.plug ("tavra", id), nullptr);
    ASSERT_TRUE (pumpMessagesUntil (nodeRegistered));
    ASSERT_TRUE (loadKnobTables());
    ASSERT_TRUE (pumpPostedMessages());
    const auto fader = fake::primitiveAt (fake::findControl ("fader", fake::findProcessor ("channel_0")), 0);
    simulator.execute ("clear-log " + juce::String (id));

    // Every event reaches the strip on the library's thread while the message thread is held up here.
    for (int i = 0; i < 100000; ++i)
        ASSERT_TRUE (fake::surfaceSetsFloat (fader, -20.0f - (float) (i % 40)));

    ASSERT_TRUE (fake::surfaceSetsFloat (fader, -10.0f));
    ASSERT_TRUE (deliverSurfaceEvents());

    EXPECT_EQ (simulator.countRequests (id, "SET CUR entity=71 selector=6 channel=0 length=4"), 1);
    EXPECT_EQ (simulator.countRequests (id, "SET CUR entity=71 selector=6 channel=0 length=4 data=00f6ffff"), 1)
        << simulator.requestLines (id).joinIntoString ("\n");
}

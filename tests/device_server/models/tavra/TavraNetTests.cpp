/*
 * Runs a device server on a simulated TAVRA and checks what its network clients see and what
 * requests the device receives. A client's change goes from its mirrored tree to the server's tree
 * and on to the device as a SET request; a change on the device comes back through its change
 * queue to the server and then to the clients. The tests watch both ends: the trees, and the
 * simulator's request log, which they clear or sample just before the step they measure. Nothing
 * is immediate, so each expectation either pumps messages until a condition holds or pumps for a
 * fixed time to show that nothing more happens.
 */
#include "device_server/models/tavra/TeskUsbDeviceInterface.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/messages/MessageIds.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/LocalCommand.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    /** A device server over the simulated driver with a TAVRA plugged, and loopback clients that mirror it. */
    struct TavraOverTheNetwork : public ::testing::Test
    {
        void SetUp() override
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "the simulated driver library is not built";

            // The clock manager needs the simulated driver, and the device has to be plugged,
            // before the server starts and looks for devices.
            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
            ASSERT_NE (simulator.plug ("tavra", id), nullptr);
            server = std::make_unique<tavra::test::UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
            // A fatal failure inside addClient() returns from that call alone; as this is the last
            // step of SetUp, GoogleTest then leaves out the test body.
            addClient();
        }

        void TearDown() override
        {
            // Reverse of SetUp: the clients leave while the server still runs, and the clock
            // manager goes last.
            clients.clear();
            server.reset();
            UacLib::ClockManager::deleteInstance();
        }

        void addClient()
        {
            clients.push_back (std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId()));
            const auto index = clients.size() - 1;
            // The two waits differ: first the device node has to appear, then its content has to
            // match. Matching alone would not do, because two invalid trees also count as
            // equivalent.
            ASSERT_TRUE (pumpMessagesUntil ([this, index] { return mirroredDevice (index).isValid(); }, 30000));
            ASSERT_TRUE (pumpMessagesUntil ([this, index] { return mirroredDevice (index).isEquivalentTo (serverDevice()); }, 10000));
        }

        juce::ValueTree serverDevice() const    { return server->server.getDevicesTree().getChild (0); }

        juce::ValueTree mirroredDevice (size_t client = 0) const
        {
            // An unknown client gives an invalid tree, and so does a mirror without devices, so
            // waiting code can call this at any time.
            return client < clients.size() ? clients[client]->getFirstMirror().getChildWithName ("Devices").getChild (0) : juce::ValueTree();
        }

        static juce::ValueTree masterVolume (const juce::ValueTree& device)
        {
            return shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("Outputs").getChild (0), "Vol");
        }

        int countRequests (const juce::String& start) const    { return simulator.countRequests (id, start); }

        int queuedChanges() const
        {
            // The space after the id keeps a device whose id merely begins with this one from
            // matching.
            for (const auto& line : juce::StringArray::fromLines (juce::String (simulator.execute ("list").text)))
                if (line.startsWith (juce::String (id) + " "))
                    return line.fromLastOccurrenceOf ("queued=", false, false).getIntValue();

            // Not 0, so that waiting for an empty queue can't succeed when the device isn't
            // listed.
            return -1;
        }

        /** The device's "State" as an interface built on the device now reads it. Its polling stops at
            once; the device's change queue must be empty, so that it takes nothing from the server.
        */
        juce::ValueTree readTheDeviceAfresh()
        {
            UacLib::UsbDeviceHandle* handle = nullptr;

            for (auto* h : simulator.getDeviceList().getDevices())
                if (h->getDevice().getUid() == juce::String (id))
                    handle = h;

            if (handle == nullptr)
                return {};

            // A controller, broadcaster and command registry of its own keep this second interface
            // apart from the server's. They are declared before the interface, so they outlive it.
            maronel::network::NetworkController controller { {}, { 2, maronel::network::NodeType::Server, "MDM (reference)" } };
            maronel::network::MessageBroadcaster broadcaster { controller };
            shared::CommandManager commands { controller.getMessageClientMap(), [] (const juce::String&) { return true; } };
            shared::Device device;
            // Gives the reference node the same properties as the server's device node, its key
            // included, before init() fills in the children.
            device.tree.copyPropertiesFrom (serverDevice(), nullptr);

            TeskUsbDeviceInterface reference (handle);
            reference.init (device, &commands, broadcaster);
            reference.getPollingTimer().stop();
            // A deep copy, detached from the node that the local interface was working on.
            return device.tree.getChildWithName ("State").createCopy();
        }

        /** "path/name: value, expected" for each parameter of the tree whose value is not the expected tree's. */
        static void findDifferences (const juce::ValueTree& tree, const juce::ValueTree& expected, const juce::String& path,
                                     const juce::StringArray& ignored, juce::StringArray& differences)
        {
            // A different child count is reported once, and the children both trees have are still
            // compared by position. One missing node in the middle can therefore cause further
            // differences after it.
            if (tree.getNumChildren() != expected.getNumChildren())
                differences.add (path + ": " + juce::String (tree.getNumChildren()) + " children, " + juce::String (expected.getNumChildren()));

            for (int i = 0; i < juce::jmin (tree.getNumChildren(), expected.getNumChildren()); ++i)
            {
                const auto child = tree.getChild (i), other = expected.getChild (i);
                const auto name = child["name"].toString();
                // Adds the type and, where there is one, the index: "State" becomes
                // "State/Outputs", and a param named Vol without an index is reported under
                // "/param/Vol".
                const auto where = path + "/" + child.getType().toString() + (child.hasProperty ("index") ? child["index"].toString() : juce::String());

                if (child.hasType ("param") && ! ignored.contains (name) && child["value"] != other["value"])
                    differences.add (where + "/" + name + ": " + child["value"].toString() + ", " + other["value"].toString());

                // An ignored name skips the comparison of that value alone; its children are still
                // visited.
                findDifferences (child, other, where, ignored, differences);
            }
        }

        // Declared before configHome, which takes its path, and before the server, so the folder
        // exists for as long as either needs it.
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        tavra::test::RecordingDeviceServerHost host;
        const juce::String serviceType = tavra::test::makeUniqueServiceType();
        std::string id = "USB\\SIM\\" + std::string (::testing::UnitTest::GetInstance()->current_test_info()->name());
        tavra::test::SimulatedUsbAudio simulator;
        std::unique_ptr<tavra::test::UsbDeviceServer> server;
        std::vector<std::unique_ptr<tavra::test::TestClient>> clients;
    };
}

TEST_F (TavraOverTheNetwork, TheWholeDeviceTreeAppearsOnTheClient)
{
    const auto device = mirroredDevice();
    EXPECT_EQ (device["name"].toString(), "TAVRA");
    EXPECT_EQ (device["version"].toString(), "1.1.4");

    juce::StringArray children, models;

    for (const auto& child : device)
        children.add (child.getType().toString());

    for (const auto& model : device.getChildWithName ("State"))
        models.add (model.getType().toString());

    // Joined into one string, the types are checked for order as well as presence, and a failure
    // prints the whole list.
    EXPECT_EQ (children.joinIntoString (","), "CMDs,Meters,VMs,Presets,State");
    EXPECT_EQ (models.joinIntoString (","), "System,Inputs,RoomCorrection,Routers,Outputs,Mixer,Renderers,ApplicationSync,Profiles");
    EXPECT_EQ (device.getChildWithName ("Meters").getNumChildren(), 4);
    EXPECT_EQ (host.trayItems.size(), 2u);

    // The whole tree fits one message with room to spare.
    juce::MemoryOutputStream wholeTree;
    server->server.getNodeTree().writeToStream (wholeTree);
    // Doubling the size demands that the serialised tree stays below half of the limit.
    EXPECT_LT ((int) wholeTree.getDataSize() * 2, maronel::network::NetworkController::maximumTcpMessageSize);
}

TEST_F (TavraOverTheNetwork, AClientWriteOfTheMasterVolumeReachesSetCurOnTheOutputUnit)
{
    // Drops the requests made while the server opened the device, so the counts below start from
    // zero.
    simulator.execute ("clear-log " + juce::String (id));
    masterVolume (mirroredDevice()).setProperty ("value", -20.0, nullptr);

    // The value is a little-endian signed 32-bit number in 1/256 dB: -20 * 256 = -5120, which is
    // ffffec00 and is sent as 00 ec ff ff.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return countRequests ("SET CUR entity=15 selector=2 channel=0 length=4 data=00ecffff") == 1; }, 5000));
    pumpMessagesFor (200);
    // Counts SET requests of whatever kind or unit after a further 200 ms, so a second write
    // caused by the device reporting its own change would fail here.
    EXPECT_EQ (countRequests ("SET"), 1);
}

TEST_F (TavraOverTheNetwork, AFrontPanelChangeReachesEveryClientWithoutAnEcho)
{
    addClient();
    simulator.execute ("clear-log " + juce::String (id));
    // Changes the value inside the simulator, as a hand on the panel would. This is no request
    // from the server, so the log must still hold no SET at the end. The bytes are -2560, and
    // -2560 / 256 = -10.
    ASSERT_TRUE (simulator.execute ("set " + juce::String (id) + " 15 2 0 00f6ffff").ok);   // -10 dB

    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) masterVolume (mirroredDevice (0))["value"] == -10.0
                                                  && (double) masterVolume (mirroredDevice (1))["value"] == -10.0; }, 5000));
    pumpMessagesFor (300);
    // The server has to take the reported value into its tree without writing it back to the
    // device.
    EXPECT_EQ (countRequests ("SET"), 0);
}

TEST_F (TavraOverTheNetwork, MetersAreReadOnlyWhileAClientShowsThemAndSentWhenTheyChange)
{
    struct Levels : shared::MeterClient::Listener
    {
        void meterValuesChanged (const juce::Array<juce::var>* values) override
        {
            // Wraps each frame in one var, so received[0] is the first frame and received[0][15]
            // its sixteenth level.
            if (values != nullptr)
                received.add (juce::var (*values));
        }

        juce::Array<juce::var> received;
    };

    const auto meterReads = [this]
    {
        // The space after each number keeps entity 14 from also matching 140. The results are in
        // the order 14, 15, 71, which the indexes below rely on.
        return std::array<int, 3> { countRequests ("GET MEM entity=14 "), countRequests ("GET MEM entity=15 "), countRequests ("GET MEM entity=71 ") };
    };

    auto* tavra = dynamic_cast<TeskUsbDeviceInterface*> (server->devices.getInterface (juce::String (id)));
    ASSERT_NE (tavra, nullptr);
    auto* meterServer = tavra->getMeterServer();
    ASSERT_NE (meterServer, nullptr);

    // A connected client that shows no meters: the device's meter memory is not read.
    auto before = meterReads();
    pumpMessagesFor (500);
    EXPECT_EQ (meterReads(), before);

    Levels groups[4];

    for (int i = 0; i < 4; ++i)
    {
        // Node, device key and group index say which meters a listener wants, so they are filled
        // in before it is added.
        groups[i].nodeUid = server->controller.getNodeInfo().id;
        groups[i].deviceKey = mirroredDevice()["key"];
        groups[i].groupIndex = i;
    }

    // The PRE set on show: entity 14 is read, the others are not.
    clients[0]->meters.addListener (&groups[0]);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! groups[0].received.isEmpty(); }, 10000));
    EXPECT_EQ (groups[0].received[0][15], juce::var (16000));
    before = meterReads();
    // Three further reads show that polling goes on after the first frame; the counts of the other
    // two entities must not move meanwhile.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return meterReads()[0] >= before[0] + 3; }, 10000));
    EXPECT_EQ (meterReads()[1], before[1]);
    EXPECT_EQ (meterReads()[2], before[2]);

    for (int i = 1; i < 4; ++i)
        clients[0]->meters.addListener (&groups[i]);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! groups[3].received.isEmpty(); }, 10000));
    EXPECT_EQ (groups[1].received[0][0], juce::var (900));
    EXPECT_EQ (groups[2].received[0].size(), 24);
    EXPECT_EQ (juce::JSON::toString (groups[3].received[0], true), "[500, 1000, 1500, 2000, 2500, 3000]");

    // Read every ninth listener call at a call every 10 ms: about 11 times a second, never once per tick.
    // The levels hold still, so after the first frame only a keep-alive goes out, about once a second.
    struct CountMeterData : maronel::network::DatagramFilter
    {
        bool shouldDrop (const maronel::network::Packet& datagram) override
        {
            // The size is tested first, so an empty datagram is never indexed. The filter counts
            // and lets everything through.
            count += datagram.size > 0 && datagram.data[0] == maronel::network::MessageIds::meterData ? 1 : 0;
            return false;
        }

        // Atomic, so that the count can be raised on one thread while the test reads it on
        // another.
        std::atomic<int> count { 0 };
    };

    // Shared ownership matters because the client is destroyed in TearDown, after this local
    // pointer has gone.
    auto counter = std::make_shared<CountMeterData>();
    clients[0]->controller.setDatagramFilter (counter);
    before = meterReads();
    const auto wakesBefore = tavra->getPollingTimer().getWakeCount();
    pumpMessagesFor (2000);
    // The window is two seconds: 22 reads give 11 a second. The limits of 4 and 13 allow 8 to 26
    // reads, which leaves room for a slow machine.
    const auto readsPerSecond = (meterReads()[0] - before[0]) / 2.0;
    EXPECT_GE (readsPerSecond, 4.0);
    EXPECT_LE (readsPerSecond, 13.0);
    // About two keep-alives fit in the two seconds, so 4 leaves some slack yet stays far below the
    // number of reads; a frame sent for each read would fail.
    EXPECT_LE (counter->count.load(), 4);

    // The reads are made on the polling thread: still levels wake the message thread only to send the keep-alive.
    EXPECT_LE (tavra->getPollingTimer().getWakeCount() - wakesBefore, 6u);

    // The last listener goes: the reads stop.
    for (auto& group : groups)
        clients[0]->meters.removeListener (&group);

    // Removing a listener takes effect on the server only after a message gets there. Sampling the
    // count earlier would blame reads that were still wanted.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return meterServer->getGroupsTaken() == 0; }, 10000));
    before = meterReads();
    pumpMessagesFor (500);
    EXPECT_EQ (meterReads(), before);
}

TEST_F (TavraOverTheNetwork, UnpluggingWithdrawsTheNodeAndAsksTheServerToQuit)
{
    // Read now, because the device node that holds the key is gone after the unplugging.
    const int key = serverDevice()["key"];
    // Shows that the command was registered, so its absence at the end means that it was
    // withdrawn.
    ASSERT_TRUE (server->commands.hasCommand (key, 13));

    simulator.execute ("unplug " + juce::String (id));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! mirroredDevice().isValid(); }));

    EXPECT_EQ (host.quitRequests, 1);
    EXPECT_TRUE (host.trayItems.empty());
    EXPECT_FALSE (server->commands.hasCommand (key, 13) || server->commands.hasCommand (key, 0));
}

TEST_F (TavraOverTheNetwork, ANewProfileThatResetsMoreSettingsThanTheChangeQueueHoldsEndsWithTheServerAsTheDeviceIs)
{
    // A client moves 68 output settings away from their defaults (the device queues 64 changes).
    const auto outputs = mirroredDevice().getChildWithName ("State").getChildWithName ("Outputs");
    // Counts the parameters found, since a channel without one of the four is passed over. The
    // total must be 68 to exceed the 64 changes that the queue holds.
    int written = 0;

    for (const auto& channel : outputs)
        for (const auto& [name, value] : { std::pair<const char*, double> { "Mute", 1.0 }, { "Trim", -3.0 }, { "Dly", 2.0 }, { "DlyOn", 1.0 } })
            if (auto parameter = shared::tree::findChildParameter (channel, name); parameter.isValid())
            {
                parameter.setProperty ("value", value, nullptr);
                ++written;
            }

    ASSERT_EQ (written, 68);
    // Each changed parameter must arrive as one request, and then the queue must drain and the
    // mirror settle. Otherwise leftovers of this preparation would mix with the requests and
    // changes of the new profile.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countRequests ("SET CUR entity=15 ") == written; }, 10000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return queuedChanges() == 0 && mirroredDevice().isEquivalentTo (serverDevice()); }, 10000));

    // The new profile starts from the default settings: the device reports each reset, then the new
    // slot, the current profile and that it is done.
    auto done = shared::tree::findParameter (serverDevice().getChildWithName ("State").getChildWithName ("Profiles"), "profileMgrDone");
    ASSERT_TRUE (done.isValid());
    done.setProperty ("value", 0, nullptr);     // as an import waiting for the device does
    simulator.execute ("clear-log " + juce::String (id));
    server->commands.receive (tavra::test::makeLocalCommand (serverDevice()["key"], shared::CommandManager::newProfile,
                                                             juce::Array<juce::var> { "LIVE ROOM" }));

    // Since the value was set to 0 above, a positive one can only be a new report. The check is
    // non-fatal, so the comparison below still runs and shows what differs.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (int) done["value"] > 0; }, 10000)) << "the server never heard the device finish";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return queuedChanges() == 0; }, 10000));
    juce::StringArray sets;

    // Collected before readTheDeviceAfresh(), whose second interface talks to the same device and
    // could add to its log. Cutting at " length=" leaves the target of each request without its
    // payload.
    for (const auto& line : simulator.requestLines (id))
        if (line.startsWith ("SET"))
            sets.add (line.upToFirstOccurrenceOf (" length=", false, false));

    const auto device = readTheDeviceAfresh();
    ASSERT_TRUE (device.isValid());
    const auto profiles = device.getChildWithName ("Profiles");
    // CurProfile holds the index property of the current slot, not its position among the
    // children.
    const auto slot = profiles.getChildWithProperty ("index", shared::tree::findParameter (profiles, "CurProfile")["value"]);
    ASSERT_EQ (shared::tree::findChildParameter (slot, "name")["value"].toString(), "LIVE ROOM");
    ASSERT_EQ ((int) shared::tree::findChildParameter (slot, "profileValid")["value"], 1);

    juce::StringArray differences;
    // The device's state was read once, while the server may still be catching up, so the
    // comparison is repeated. The wait's result is ignored: the list from the last attempt is
    // checked below and names each difference.
    pumpMessagesUntil ([&]
    {
        differences.clear();
        // profileMgrDone is left out because the test itself set it to 0 on the server's side.
        findDifferences (serverDevice().getChildWithName ("State"), device, "State", { "profileMgrDone" }, differences);
        return differences.isEmpty();
    }, 10000);

    EXPECT_EQ (differences.joinIntoString ("\n"), "");
    // One SET, the command itself, shows that the server took over the resets without sending them
    // back as writes.
    EXPECT_EQ (sets.joinIntoString ("\n"), "SET CUR entity=66 selector=7 channel=0") << "nothing but the command went to the device";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return mirroredDevice().isEquivalentTo (serverDevice()); }, 10000));
}

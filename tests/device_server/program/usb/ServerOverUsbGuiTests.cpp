#include "tests/device_server/program/usb/ServerOverUsb.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/json/BoundedJsonReader.h"
#include "shared/network/messages/CommandMessage.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using tavra::test::pumpMessagesUntil;
using tavra::test::ServerOverUsb;
using tavra::test::TestClient;

namespace
{
    /** A device node as lines "path property=value", one per property of every node below it; a node's
        path names its type, its "name" when it has one, and its place among its parent's children. */
    std::set<std::string> flatten (const juce::ValueTree& node, const juce::String& path = {})
    {
        std::set<std::string> lines;
        auto here = path + "/" + node.getType().toString();

        if (node.hasProperty ("name"))
            here << "[" << node["name"].toString() << "]";

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            lines.insert ((here + " " + name.toString() + "=" + node[name].toString()).toStdString());
        }

        for (int i = 0; i < node.getNumChildren(); ++i)
            lines.merge (flatten (node.getChild (i), here + "#" + juce::String (i)));

        return lines;
    }

    struct TreeDifference
    {
        std::string node, property;
    };

    /** The properties whose values differ on purpose between a TAVRA over USB and a simulated one:
        tree-differences.json beside this file. */
    std::vector<TreeDifference> readExpectedDifferences()
    {
        const auto file = tavra::test::sourceTreeFile ("tests/device_server/program/usb/tree-differences.json");
        juce::String error;
        const auto parsed = shared::parseBoundedJson (file.loadFileAsString(), error);
        std::vector<TreeDifference> differences;

        if (const auto* list = parsed["differences"].getArray())
            for (const auto& entry : *list)
                differences.push_back (TreeDifference { entry["node"].toString().toStdString(), entry["property"].toString().toStdString() });

        return differences;
    }

    bool isExpected (const std::string& line, const std::vector<TreeDifference>& expected)
    {
        for (const auto& e : expected)
        {
            const auto space = line.rfind (' ', line.find ('='));

            if (space != std::string::npos && line.compare (space + 1, e.property.size() + 1, e.property + "=") == 0
                 && line.substr (0, space).ends_with (e.node))
                return true;
        }

        return false;
    }

    /** The lines of one flattened tree that the other lacks, less the expected ones, one a line. */
    std::string unexpectedDifferences (const std::set<std::string>& a, const std::set<std::string>& b,
                                       const std::vector<TreeDifference>& expected)
    {
        std::string text;

        for (const auto& line : a)
            if (b.count (line) == 0 && ! isExpected (line, expected))
                text += line + "\n";

        return text;
    }

    bool isComplete (const juce::ValueTree& device)
    {
        return ServerOverUsb::masterVolumeOf (device).isValid()
            && shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("Profiles"), "CurProfile").isValid();
    }
}

TEST (ServerOverUsb, PublishesTheTavraWithTheTreeTheSimulatedDriverGivesIt)
{
    ServerOverUsb usb;

    if (! usb.isUsable())
        GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

    // The same TAVRA description, once through the simulated driver and once over usbfs.
    tavra::test::WholeSystemRun simulated;
    simulated.serverEnvironment = { "TAVRA_USB_DRIVER=simulated" };
    ASSERT_TRUE (simulated.startServer()) << simulated.serverLog();
    ASSERT_TRUE (simulated.plugTavra()) << simulated.serverLog();

    auto tavra = usb.plugTavra ("1-2");
    ASSERT_NE (tavra, nullptr);
    ASSERT_TRUE (usb.startServer()) << usb.run.serverLog();
    ASSERT_TRUE (usb.waitForServerLog ("Initialised device: TAVRA")) << usb.run.serverLog();
    EXPECT_TRUE (usb.run.serverLog().contains ("USB audio driver: usb")) << usb.run.serverLog();

    TestClient overSimulator (simulated.serviceType, tavra::test::makeUniqueNodeId());
    const auto overUsb = usb.connectClient();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isComplete (ServerOverUsb::deviceOf (overSimulator))
                                                 && isComplete (ServerOverUsb::deviceOf (*overUsb)); }, 60000))
        << usb.run.serverLog();

    const auto usbDevice = ServerOverUsb::deviceOf (*overUsb);
    EXPECT_EQ (usbDevice["uid"].toString(), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2");
    EXPECT_EQ (usbDevice["name"].toString(), "TAVRA");

    // Node for node and value for value the same, but for what the fixture names; waited for, as the
    // last reads of either server may still be on their way to its client.
    const auto expected = readExpectedDifferences();
    std::string onlyOverUsb, onlyOverSimulator;
    size_t nodesOverUsb = 0, nodesOverSimulator = 0;

    const auto same = pumpMessagesUntil ([&]
    {
        const auto a = flatten (ServerOverUsb::deviceOf (*overUsb));
        const auto b = flatten (ServerOverUsb::deviceOf (overSimulator));
        nodesOverUsb = a.size();
        nodesOverSimulator = b.size();
        onlyOverUsb = unexpectedDifferences (a, b, expected);
        onlyOverSimulator = unexpectedDifferences (b, a, expected);
        return onlyOverUsb.empty() && onlyOverSimulator.empty();
    }, 20000);

    EXPECT_TRUE (same) << "over USB only:\n" << onlyOverUsb << "over the simulated driver only:\n" << onlyOverSimulator;
    EXPECT_EQ (nodesOverUsb, nodesOverSimulator);
    EXPECT_GT (nodesOverUsb, 1000u);
}

namespace
{
    /** The started server with a TAVRA over usbfs published in full to a client. */
    struct PublishedTavra : public ::testing::Test
    {
        void SetUp() override
        {
            if (! usb.isUsable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            tavra = usb.plugTavra ("1-2");
            ASSERT_NE (tavra, nullptr);
            ASSERT_TRUE (usb.startServer()) << usb.run.serverLog();
            ASSERT_TRUE (usb.waitForServerLog ("Initialised device: TAVRA")) << usb.run.serverLog();
            client = usb.connectClient();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return isComplete (device()); }, 60000)) << usb.run.serverLog();
        }

        juce::ValueTree device() const      { return ServerOverUsb::deviceOf (*client); }
        juce::ValueTree profiles() const    { return device().getChildWithName ("State").getChildWithName ("Profiles"); }

        int currentProfile() const  { return (int) shared::tree::findChildParameter (profiles(), "CurProfile")["value"]; }

        /** The slot of the profile of that name, or -1. */
        int slotNamed (const juce::String& name) const
        {
            for (const auto& slot : profiles())
                if (shared::tree::findChildParameter (slot, "name")["value"].toString() == name)
                    return (int) slot["index"];

            return -1;
        }

        /** A control's bytes at the emulated TAVRA, as hex. */
        std::string atDevice (const std::string& control) const     { return tavra->command ("get", control).text; }

        ServerOverUsb usb;
        std::shared_ptr<tavra::test::EmulatedUsbAudioDevice> tavra;
        std::unique_ptr<TestClient> client;
    };

    // The main output's volume at the device: 8.8 fixed point dB in four bytes.
    const std::string masterVolumeControl ("15 2 0");
}

TEST_F (PublishedTavra, AClientsWriteIsAControlTransferAtTheTavraAndItsFrontPanelReachesEveryClient)
{
    const auto other = usb.connectClient();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isComplete (ServerOverUsb::deviceOf (*other)); })) << usb.run.serverLog();

    // -20 dB from one client: the request crosses usbfs into the emulated device.
    ServerOverUsb::masterVolumeOf (device()).setProperty ("value", -20.0, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return atDevice (masterVolumeControl) == "00ecffff"; })) << atDevice (masterVolumeControl);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) ServerOverUsb::masterVolumeOf (ServerOverUsb::deviceOf (*other))["value"] == -20.0; }));

    // -30 dB turned at the device: its change record, polled over usbfs, reaches both clients.
    ASSERT_TRUE (tavra->command ("set", masterVolumeControl + " 00e2ffff").ok);

    for (const auto* c : { client.get(), other.get() })
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) ServerOverUsb::masterVolumeOf (ServerOverUsb::deviceOf (*c))["value"] == -30.0; }))
            << ServerOverUsb::masterVolumeOf (ServerOverUsb::deviceOf (*c)).toXmlString();
}

TEST_F (PublishedTavra, AProfileSavedOverUsbIsRecalledWithItsSettings)
{
    const auto key = (int) device()["key"];
    const auto first = currentProfile();

    // Saved into a new slot at -20 dB, then saved again at -25 dB.
    ServerOverUsb::masterVolumeOf (device()).setProperty ("value", -20.0, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return atDevice (masterVolumeControl) == "00ecffff"; }));
    ASSERT_TRUE (ServerOverUsb::sendCommand (*client, shared::CommandManager::saveToANewProfile, key, { "over usb" }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slotNamed ("OVER USB") >= 0 && currentProfile() == slotNamed ("OVER USB"); }))
        << usb.run.serverLog();
    const auto saved = slotNamed ("OVER USB");
    ASSERT_NE (saved, first);

    // A command goes out at once, a change of the mirror only once this call returns: the change is
    // waited for at the device, so that the save cannot overtake it. The mirror's unsaved change may
    // still be that of the -20 dB write, the new slot's reset of it not yet reported.
    ServerOverUsb::masterVolumeOf (device()).setProperty ("value", -25.0, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return atDevice (masterVolumeControl) == "00e7ffff"; }));
    const auto unsaved = [&] { return (int) shared::tree::findChildParameter (profiles(), "unsavedChanges")["value"]; };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return unsaved() == 1; })) << usb.run.serverLog();
    ASSERT_TRUE (ServerOverUsb::sendCommand (*client, shared::CommandManager::saveProfile, key, {}));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return unsaved() == 0; })) << usb.run.serverLog();

    // Changed once more, then the first profile and the saved one recalled: the saved setting comes back.
    ServerOverUsb::masterVolumeOf (device()).setProperty ("value", -40.0, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return atDevice (masterVolumeControl) == "00d8ffff"; }));
    shared::tree::findChildParameter (profiles(), "CurProfile").setProperty ("value", first, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return atDevice ("66 6 0") == juce::String::toHexString (first).paddedLeft ('0', 2).toStdString() + "000000"; }));
    shared::tree::findChildParameter (profiles(), "CurProfile").setProperty ("value", saved, nullptr);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return atDevice (masterVolumeControl) == "00e7ffff"; })) << atDevice (masterVolumeControl);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) ServerOverUsb::masterVolumeOf (device())["value"] == -25.0; }))
        << ServerOverUsb::masterVolumeOf (device()).toXmlString();
    EXPECT_EQ (unsaved(), 0);
}

TEST_F (PublishedTavra, UnpluggingItEndsTheServerAndTheNextStartBindsItAgain)
{
    tavra->unplug();

    // Its status asks its systemd user unit to start it again (which finds no device plugged and stays down).
    constexpr int endedForItsDevice = 75;
    EXPECT_EQ (usb.run.server.waitForExit (60000), std::optional<int> (endedForItsDevice)) << usb.run.serverLog();
    const auto log = usb.run.serverLog();
    EXPECT_LT (log.indexOf ("~TeskUsbDeviceInterface()"), log.indexOf ("systemRequestedQuit")) << log;
    EXPECT_TRUE (log.trimEnd().endsWith ("Shutdown")) << log;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! client->getFirstMirror().isValid(); }));

    // Started again and the TAVRA plugged back into its port: the same device, in full.
    ASSERT_TRUE (usb.startServer()) << usb.run.serverLog();
    tavra = usb.plugTavra ("1-2");
    ASSERT_NE (tavra, nullptr);
    ASSERT_TRUE (usb.waitForServerLog ("Initialised device: TAVRA")) << usb.run.serverLog();

    const auto again = usb.connectClientUntil (isComplete);
    ASSERT_NE (again, nullptr) << usb.run.serverLog();
    EXPECT_EQ (ServerOverUsb::deviceOf (*again)["uid"].toString(), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2");

    ServerOverUsb::masterVolumeOf (ServerOverUsb::deviceOf (*again)).setProperty ("value", -20.0, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return atDevice (masterVolumeControl) == "00ecffff"; })) << atDevice (masterVolumeControl);
}

namespace
{
    constexpr int serverEndedForItsDeviceStatus = tavra::test::WholeSystemRun::serverEndedForItsDeviceStatus;
    const juce::String anotherDeviceStays ("Another device stays");
}

// The second TAVRA is still waiting to be read when the first leaves: it is on the bus, so the server ends
// for the next one to serve it and leaves the control program open; the unit's next server serves it.
TEST (TwoTavrasOverUsb, OneUnpluggedWhileTheOtherIsStillBeingReadLeavesTheControlProgramOpenAndTheNextServerServesTheOther)
{
    ServerOverUsb usb;

    if (! usb.isUsable())
        GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

    auto first = usb.plugTavra ("1-2");
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (usb.run.startServerAsTheUnitDoes()) << usb.run.serverLog();
    ASSERT_TRUE (usb.waitForServerLog ("Initialised device: TAVRA")) << usb.run.serverLog();

    // Heard of, and read only once its arrival delay has passed.
    auto second = usb.plugTavra ("1-3");
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (usb.waitForServerLog ("UacLib Adding device with uid", 2)) << usb.run.serverLog();
    first->unplug();

    EXPECT_EQ (usb.run.server.waitForExit (60000), std::optional<int> (serverEndedForItsDeviceStatus)) << usb.run.serverLog();
    EXPECT_TRUE (usb.run.serverLog().contains (anotherDeviceStays)) << usb.run.serverLog();
    EXPECT_FALSE (usb.run.serverLog().contains ("Starting the next server")) << "the unit starts it";

    // Started again, as the unit does: the TAVRA left plugged is served.
    ASSERT_TRUE (usb.startServer()) << usb.run.serverLog();
    const auto client = usb.connectClientUntil ([] (const juce::ValueTree& device) { return device["uid"].toString().endsWith ("\\1-3"); });
    EXPECT_NE (client, nullptr) << usb.run.serverLog();
}

// A hub unplugged: both TAVRAs leave at once. The first one's report finds no device on the bus, though the
// second one's report is still to come: the server ends the control program as for its one device.
TEST (TwoTavrasOverUsb, BothUnpluggedAtOnceEndTheControlProgramAsOneUnpluggedDoes)
{
    ServerOverUsb usb;

    if (! usb.isUsable())
        GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

    auto first = usb.plugTavra ("1-2");
    auto second = usb.plugTavra ("1-3");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (usb.startServer()) << usb.run.serverLog();
    ASSERT_TRUE (usb.waitForServerLog ("Initialised device: TAVRA", 2)) << usb.run.serverLog();

    // Both off the bus before the server hears of either.
    auto& bus = tavra::test::EmulatedUsbBus::getShared();
    bus.unplug ("1-2");
    bus.unplug ("1-3");
    first->unplug();
    second->unplug();

    EXPECT_EQ (usb.run.server.waitForExit (60000), std::optional<int> (serverEndedForItsDeviceStatus)) << usb.run.serverLog();
    EXPECT_FALSE (usb.run.serverLog().contains (anotherDeviceStays)) << usb.run.serverLog();
}

namespace
{
    /** How the server comes to be started by another program of ours, which stays open (or has ended) while
        the server ends for a device that left and starts the next one itself. */
    struct ServerStarter
    {
        const char* name;

        /** The program that starts the server, with the server's environment (so its log is the run's). */
        std::vector<std::string> (*program)();

        /** Whether it ends by itself, once asked (SIGTERM), before the server starts. */
        bool endsFirst;
    };

    const ServerStarter serverStarters[] = {
        { "TavraControl", [] { return std::vector<std::string> { TAVRA_CONTROL_PROGRAM }; }, false },
        { "MaronelDfusEnd", [] { return std::vector<std::string> { TAVRA_FIRMWARE_UPDATER_PROGRAM }; }, true },
    };

    struct TwoTavrasStartedBy : public ::testing::TestWithParam<ServerStarter>
    {
        /** A client's device of this port, published in full and not held by another program. */
        static bool isServed (const TestClient& client, const juce::String& port)
        {
            for (const auto& device : client.getFirstMirror().getChildWithName ("Devices"))
                if (device["uid"].toString().endsWith ("\\" + port))
                    return isComplete (device) && ! (bool) device["heldByOtherProgram"];

            return false;
        }

        /** Both ports served to a client of the server running now (a new one each look: a server started
            again is found again). */
        bool bothServed() const
        {
            return usb.connectClientUntil ([] (const juce::ValueTree&) { return true; }) != nullptr
                && pumpMessagesUntil ([&]
                   {
                       const auto client = usb.connectClient();
                       return pumpMessagesUntil ([&] { return isServed (*client, "1-2") && isServed (*client, "1-3"); }, 5000);
                   }, 60000);
        }

        /** Whether a device server of this run still runs (whoever started it). */
        bool aServerRuns() const
        {
            const auto variable = ("TAVRA_DNSSD_SERVICE_TYPE=" + usb.run.serviceType).toStdString();

            for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
            {
                juce::MemoryBlock environment;

                if (entry.getFileName().getIntValue() <= 0 || entry.getChildFile ("comm").loadFileAsString().trim() != "MaronelDeviceMa"
                     || ! entry.getChildFile ("environ").loadFileAsData (environment))
                    continue;

                // Its variables, each ended by a NUL.
                const std::string text (static_cast<const char*> (environment.getData()), environment.getSize());

                for (size_t at = 0; at < text.size();)
                {
                    const auto end = std::min (text.find ('\0', at), text.size());

                    if (text.compare (at, end - at, variable) == 0)
                        return true;

                    at = end + 1;
                }
            }

            return false;
        }

        // The server the test did not start is quit before the TAVRAs leave: leaving, they would have it
        // start another, which would outlive the test and hold the next test's devices.
        void TearDown() override
        {
            if (! usb.isUsable())
                return;

            auto quitter = usb.run.runQuitter (TAVRA_DEVICE_SERVER_PROGRAM, usb.run.serverConfig);
            quitter.waitForExit();
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ! aServerRuns(); })) << usb.run.serverLog();
        }

        ServerOverUsb usb;
        std::shared_ptr<tavra::test::EmulatedUsbAudioDevice> first, second;
    };
}

// The server is started by another program of ours, not by its unit: when one of two TAVRAs leaves, it ends
// and starts the next server itself, which serves the other TAVRA and, plugged back, the one that left. The
// next server starts once the ended one's process is gone, and finds neither TAVRA held by another program.
TEST_P (TwoTavrasStartedBy, AServerItStartedServesBothThroughAnUnplugAndAReplugOfOne)
{
    if (! usb.isUsable())
        GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

    first = usb.plugTavra ("1-2");
    second = usb.plugTavra ("1-3");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    tavra::test::RunningProgram starter (GetParam().program(), usb.run.getServerEnvironment());
    ASSERT_TRUE (starter.started());

    if (GetParam().endsFirst)
    {
        // The updater, closed with both TAVRAs in its list, starts the server on its way out.
        ASSERT_TRUE (usb.run.waitForWindow ("Maronel Firmware Upgrade").has_value());
        starter.signal (SIGTERM);
        ASSERT_EQ (starter.waitForExit(), std::optional<int> (0));
    }

    ASSERT_TRUE (usb.waitForServerLog ("Initialised device: TAVRA", 2)) << usb.run.serverLog();
    ASSERT_TRUE (bothServed()) << usb.run.serverLog();
    const auto serverLogs = [this]
    {
        return usb.run.serverConfig.getFolder().findChildFiles (juce::File::findFiles, true, "MDM_Log_2*.txt").size();
    };
    ASSERT_EQ (serverLogs(), 1);

    // One leaves: the server ends for it, and the next one, which it started, serves the other.
    first->unplug();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return serverLogs() >= 2 && usb.countInServerLog ("Initialised device: TAVRA") >= 1; }, 60000))
        << usb.run.serverLog();
    const auto client = usb.connectClientUntil ([] (const juce::ValueTree& device) { return device["uid"].toString().endsWith ("\\1-3"); });
    ASSERT_NE (client, nullptr) << usb.run.serverLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return isServed (*client, "1-3"); }, 60000)) << usb.run.serverLog();

    // Plugged back: both served.
    first = usb.plugTavra ("1-2");
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (bothServed()) << usb.run.serverLog();
    EXPECT_FALSE (usb.run.serverLog().contains ("held by another program")) << usb.run.serverLog();

    if (! GetParam().endsFirst)
    {
        EXPECT_FALSE (starter.waitForExit (0).has_value()) << "TAVRA Control stays open while a TAVRA is plugged";
    }
}

INSTANTIATE_TEST_SUITE_P (ServerOverUsb, TwoTavrasStartedBy, ::testing::ValuesIn (serverStarters),
                          [] (const auto& info) { return std::string (info.param.name); });

/*
 * Checks what happens when a device tree reports its server's version: a current server's device
 * is bound, an outdated server is made to quit and the installed one is started in its place. The
 * tests call onDeviceTreeChanged directly or through a NetworkDeviceFilter. Bindings, waits,
 * starts and failures all go into one shared events list, so their order can be compared as a
 * whole, while the log shows which way of quitting was chosen. Process starts are faked, but
 * looking up and ending processes by name is real, which is why the program name is random.
 */
#include "control_app/shell/DeviceServerVersionCheck.h"
#include "platform/ProcessList.h"
#include "shared/model/devices/NetworkDeviceFilter.h"
#include "platform/ProcessStarter.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

#include <memory>

using tavra::test::pumpMessagesUntil;

namespace
{
    struct RecordingStarter : tavra::platform::ProcessStarter
    {
        bool startProcess (const juce::File& program, const juce::StringArray&) override
        {
            events.add ("start " + program.getFileName());
            return true;
        }

        // A reference to the fixture's list, so that starts line up in order with the waits and
        // bindings recorded there.
        juce::StringArray& events;
        explicit RecordingStarter (juce::StringArray& e) : events (e) {}
    };

    /** A running program of a given executable name: a copy of sleep. */
    class FakeProcess
    {
    public:
        FakeProcess (const juce::File& folder, const juce::String& name)
        {
            const auto program = folder.getChildFile (name);

            // Copying the program gives the process an executable of the wanted name, which is
            // what the lookup by name goes by. It would end by itself after 60 seconds; a failed
            // step throws, because the tests make no sense without the process.
            if (! juce::File ("/bin/sleep").copyFileTo (program) || ! program.setExecutePermission (true)
                 || ! process.start (juce::StringArray (program.getFullPathName(), "60")))
                throw std::runtime_error ("cannot run " + name.toStdString());

            // A process may not show up under its new name at the moment start returns, so this
            // waits until the lookup finds it.
            pumpMessagesUntil ([name] { return ! tavra::platform::findProcessesByName (name).empty(); });
        }

        // Keeps a process that the check left alive from outliving its test.
        ~FakeProcess()          { process.kill(); }

        bool isRunning()        { return process.isRunning(); }

    private:
        juce::ChildProcess process;
    };

    int firstVmId (const juce::ValueTree& device)
    {
        // Indexing an invalid tree gives a void value, so a device without VMs yields 0 here and
        // not a crash.
        return device.getChildWithName ("VMs").getChild (0)["vmId"];
    }

    struct DeviceServerVersionCheckTest : ::testing::Test
    {
        DeviceServerVersionCheckTest()
        {
            // As the starter is a global pointer to a member, the destructor has to clear it
            // before the member goes.
            tavra::platform::ProcessStarter::set (&starter);
            // Never the real server's name: the check ends every process of its name.
            EXPECT_TRUE (folder.getChildFile (programName).replaceWithText ("#!/bin/sh\n"));

            check.onBindDevice = [this] (const juce::ValueTree& device)
            {
                // An unbinding arrives here too, as an invalid tree, so bound also counts those
                // calls.
                bound.push_back (device);
                events.add ("bind");
            };
            check.onReplacementFailed = [this] (const juce::String& version) { events.add ("failed " + version); };
            // Records the delay without sleeping, so the check goes on at once and finds the
            // processes just as they were.
            check.wait = [this] (int ms) { events.add ("wait " + juce::String (ms)); };
        }

        ~DeviceServerVersionCheckTest() override   { tavra::platform::ProcessStarter::set (nullptr); }

        /** A server tree as the mirror holds it: Node {uid} > Devices {version} > Device {uid, key} > VMs. */
        juce::ValueTree makeDevice (const juce::var& serverVersion, int key = 0)
        {
            auto fixture = tavra::test::loadFixtureDevice();
            // The version belongs to the parent of the device, so it is set there, and all devices
            // of one server share it.
            auto devices = fixture.device.getParent();

            // A void version removes the property, which is a different case from a version that
            // is present but empty.
            if (serverVersion.isVoid())
                devices.removeProperty ("version", nullptr);
            else
                devices.setProperty ("version", serverVersion, nullptr);

            fixture.device.setProperty ("key", key, nullptr);
            servers.push_back (fixture.node); // a child forgets its parent once the root is gone
            return fixture.device;
        }

        int countEvents (const juce::String& event) const
        {
            int n = 0;

            for (const auto& e : events)
                n += e == event ? 1 : 0;

            return n;
        }

        tavra::test::TemporaryFolder folder;
        // Random for each test, so that ending processes by this name cannot hit a program that
        // happens to run on the machine, or one from a test running at the same time.
        const juce::String programName = "TestDeviceServer" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        juce::StringArray events, log;
        // Declared after events, which it refers to; members are built in the order of their
        // declaration.
        RecordingStarter starter { events };

        // Not started: a quit command goes nowhere here (the network tests send it for real).
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "test" } };
        shared::ValueModelService service;
        DeviceServerLauncher launcher { folder.getFolder(), [this] (const juce::String& line) { log.add (line); }, programName };
        // Holds the controller, service and launcher declared above it, so it has to stay below
        // them to be built after them and destroyed before them.
        DeviceServerVersionCheck check { controller, service, launcher };
        std::vector<juce::ValueTree> bound, servers;
    };
}

TEST_F (DeviceServerVersionCheckTest, BindsCurrentServersDevicesAndReplacesOutdatedServersOnce)
{
    struct Case { juce::var version; bool current; };
    // Versions compare number by number: 1.10.0 is newer than 1.3.5 because 10 is more than 3,
    // although it would sort lower as text. 1.3 lacks the last part and counts as older than
    // 1.3.5, and an empty or absent version counts as outdated.
    const Case cases[] = {
        { "1.3.5", true }, { "1.4", true }, { "1.10.0", true },
        { "1.3.4", false }, { "1.3", false }, { "", false }, { juce::var(), false }, { "1.2.0", false }, { "1.0.4", false }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version.isVoid() ? juce::String ("no version") : c.version.toString());
        // A check replaces a server only once, so a shared one would not start anything for the
        // second outdated version.
        DeviceServerVersionCheck fresh { controller, service, launcher };
        fresh.onBindDevice = check.onBindDevice;
        fresh.wait = check.wait;
        events.clear();
        log.clear();
        // Removes the models of the previous case, so that a model found below was made by this
        // device's binding.
        service.clear();

        const auto device = makeDevice (c.version);
        fresh.onDeviceTreeChanged (device);

        EXPECT_EQ (log[0], "MDM running: " + c.version.toString());

        if (c.current)
        {
            EXPECT_EQ (events, juce::StringArray ("bind"));
            EXPECT_EQ (bound.back(), device);
            EXPECT_NE (service.getValueModel (firstVmId (device)), nullptr);
        }
        else
        {
            // The whole list is compared, so this also shows that an outdated device is not bound.
            EXPECT_EQ (events, juce::StringArray ("wait 500", "start " + programName));
            EXPECT_TRUE (log.contains ("MDM required: 1.3.5"));
            EXPECT_EQ (service.getValueModel (firstVmId (device)), nullptr);
        }
    }
}

TEST_F (DeviceServerVersionCheckTest, AsksServersThatUnderstandItToQuitAndEndsOlderOnes)
{
    struct Case { juce::var version; bool quitByCommand; };
    // The line lies between 1.0.4 and 1.0.5: from 1.0.5 on the server is sent a quit command,
    // while older ones and those without a version are ended as processes.
    const Case cases[] = { { "1.2.0", true }, { "1.0.5", true }, { "1.0.4", false }, { "", false }, { juce::var(), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version.isVoid() ? juce::String ("no version") : c.version.toString());
        DeviceServerVersionCheck fresh { controller, service, launcher };
        fresh.wait = check.wait;
        log.clear();

        fresh.onDeviceTreeChanged (makeDevice (c.version));

        EXPECT_EQ (log.contains ("Quiting MDM via command message"), c.quitByCommand);
        EXPECT_FALSE (log.joinIntoString ("\n").contains ("Terminate MDM")) << "nothing of that name runs, so nothing is ended";
    }
}

TEST_F (DeviceServerVersionCheckTest, EndsTheServerProcessOfExactlyItsNameThenStartsTheInstalledOne)
{
    FakeProcess server (folder.getFolder(), programName);
    // Its name begins with the server's name, so a lookup by prefix would end this one as well.
    FakeProcess similar (folder.getFolder(), programName + "Helper");
    const auto pids = tavra::platform::findProcessesByName (programName);
    ASSERT_EQ (pids.size(), 1u);

    // Replaces the recording wait with one that gives the signalled process time to vanish;
    // otherwise the check could look again too early and log a failure.
    check.wait = [this] (int ms)
    {
        events.add ("wait " + juce::String (ms));
        pumpMessagesUntil ([this] { return tavra::platform::findProcessesByName (programName).empty(); });
    };

    check.onDeviceTreeChanged (makeDevice ("1.0.4"));

    EXPECT_TRUE (log.contains ("Terminate MDM (PID: " + juce::String (pids[0]) + ") using SIGTERM"));
    EXPECT_FALSE (log.contains ("Failed to quit MDM"));
    EXPECT_EQ (events, juce::StringArray ("wait 500", "start " + programName));
    EXPECT_TRUE (similar.isRunning());
}

TEST_F (DeviceServerVersionCheckTest, StartsTheInstalledServerEvenWhenTheOldOneDidNotQuit)
{
    FakeProcess server (folder.getFolder(), programName);

    // Version 1.2.0 is asked by command, and the controller was never started, so the request
    // reaches no one and the process stays. The check logs that and starts the installed server
    // all the same.
    check.onDeviceTreeChanged (makeDevice ("1.2.0"));

    EXPECT_TRUE (log.contains ("Failed to quit MDM"));
    EXPECT_EQ (events, juce::StringArray ("wait 500", "start " + programName));
    EXPECT_TRUE (server.isRunning());
}

// The first report triggers the replacement and the second shows that what answers is still
// outdated, which gives "failed 1.2.0". The third and fourth add nothing, even though their
// versions differ.
TEST_F (DeviceServerVersionCheckTest, ReportsAnOutdatedInstalledServerOnceInsteadOfReplacingItAgain)
{
    check.onDeviceTreeChanged (makeDevice ("1.2.0"));
    check.onDeviceTreeChanged (makeDevice ("1.2.0"));
    check.onDeviceTreeChanged (makeDevice ("1.0.4"));
    check.onDeviceTreeChanged (makeDevice (""));

    EXPECT_EQ (events, juce::StringArray ("wait 500", "start " + programName, "failed 1.2.0"));

    // A current server that turns up later is still bound.
    check.onDeviceTreeChanged (makeDevice ("1.3.5"));
    EXPECT_EQ (events[events.size() - 1], "bind");
}

TEST_F (DeviceServerVersionCheckTest, BindsADeviceOnceHoweverOftenItIsReported)
{
    const auto device = makeDevice ("1.3.5", 3);

    check.onDeviceTreeChanged (device);
    // Changes the tree below the device but not its identity, so the next reports must be
    // recognised as the same device.
    device.getChildWithName ("State").appendChild (juce::ValueTree ("Extra"), nullptr);
    check.onDeviceTreeChanged (device);
    check.onDeviceTreeChanged (device);
    EXPECT_EQ (countEvents ("bind"), 1);
    EXPECT_EQ (log.size(), 1);

    // The same tree now standing for another device (its key changed) is bound anew.
    juce::ValueTree (device).setProperty ("key", 4, nullptr);
    check.onDeviceTreeChanged (device);
    EXPECT_EQ (countEvents ("bind"), 2);

    const auto other = makeDevice ("1.3.5", 5);
    check.onDeviceTreeChanged (other);
    ASSERT_EQ (bound.size(), 3u);
    EXPECT_EQ (bound.back(), other);
}

TEST_F (DeviceServerVersionCheckTest, UnbindsOnceWhenTheDeviceGoesAway)
{
    const auto device = makeDevice ("1.3.5");
    check.onDeviceTreeChanged (device);
    ASSERT_NE (service.getValueModel (firstVmId (device)), nullptr);

    // The first empty report unbinds and the second finds nothing bound, so only one invalid tree
    // is added to bound.
    check.onDeviceTreeChanged ({});
    check.onDeviceTreeChanged ({});

    ASSERT_EQ (bound.size(), 2u);
    EXPECT_FALSE (bound.back().isValid());
    EXPECT_EQ (service.getValueModel (firstVmId (device)), nullptr);
    EXPECT_EQ (log[log.size() - 1], "MDM running: ");
    // A device that goes away is no outdated server, although its version reads as empty, so
    // nothing may be started.
    EXPECT_EQ (events.indexOf ("start " + programName), -1);

    // Back again: bound again.
    check.onDeviceTreeChanged (device);
    EXPECT_EQ (bound.size(), 3u);
}

namespace
{
    /** One server publishing a TAVRA and a TAVRA Mini, watched by the filter the program uses. */
    struct TwoDeviceServer
    {
        static constexpr juce::uint32 tavraId = 14, miniId = 19;

        explicit TwoDeviceServer (const juce::String& version)
        {
            auto devices = fixture.node.getChildWithName ("Devices");
            devices.setProperty ("version", version, nullptr);
            tavra = fixture.device;
            tavra.setProperty ("key", 0, nullptr);
            // A deep copy keeps the VM ids of the original, so both devices name the same ids;
            // only key and pid are changed to tell them apart.
            mini = fixture.device.createCopy();
            mini.setProperty ("key", 1, nullptr).setProperty ("pid", (int) miniId, nullptr);
            devices.appendChild (mini, nullptr);
            // Comes last, so the filter later finds a complete server with both devices in place.
            nodes.appendChild (fixture.node, nullptr);
        }

        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        juce::ValueTree nodes { "Nodes" };
        juce::ValueTree tavra, mini;
    };
}

TEST_F (DeviceServerVersionCheckTest, TwoDevicesOfOneServerAreBoundOnceAndStayBoundWhileTheTreeChanges)
{
    TwoDeviceServer server ("1.3.5");
    shared::NetworkDeviceFilter filter (server.nodes, { TwoDeviceServer::tavraId, TwoDeviceServer::miniId },
                                        [this] (juce::ValueTree& device) { check.onDeviceTreeChanged (device); });

    // The filter already reports both devices while it is being constructed, so no change to the
    // tree is needed before this.
    ASSERT_EQ (bound.size(), 2u);
    EXPECT_EQ (bound[0], server.tavra);
    EXPECT_EQ (bound[1], server.mini);
    const auto vmId = firstVmId (server.mini);
    const auto model = service.getValueModel (vmId);
    ASSERT_NE (model, nullptr);

    // Children come and go below both devices: each change makes the filter report both again.
    for (int i = 0; i < 3; ++i)
    {
        server.tavra.getChildWithName ("State").appendChild (juce::ValueTree ("Extra"), nullptr);
        server.mini.getChildWithName ("State").appendChild (juce::ValueTree ("Extra"), nullptr);
    }

    EXPECT_EQ (bound.size(), 2u) << "an unchanged device was bound again";
    // Comparing the pointer shows that the model was kept, where a cleared and rebuilt one could
    // have the same id.
    EXPECT_EQ (service.getValueModel (vmId), model) << "the value models were cleared";
    EXPECT_EQ (log.size(), 2);

    // The bound one leaves: the one that is left is bound, once.
    server.fixture.node.getChildWithName ("Devices").removeChild (server.mini, nullptr);
    ASSERT_EQ (bound.size(), 4u);
    EXPECT_FALSE (bound[2].isValid());
    EXPECT_EQ (bound[3], server.tavra);

    server.tavra.getChildWithName ("State").appendChild (juce::ValueTree ("Extra"), nullptr);
    EXPECT_EQ (bound.size(), 4u);
}

TEST_F (DeviceServerVersionCheckTest, AnOutdatedServerWithTwoDevicesIsReplacedOnceAndNotReportedBeforeItsReplacementAnswers)
{
    TwoDeviceServer outdated ("1.2.0");
    auto filter = std::make_unique<shared::NetworkDeviceFilter> (outdated.nodes, std::vector<juce::uint32> { TwoDeviceServer::tavraId, TwoDeviceServer::miniId },
                                                                 [this] (juce::ValueTree& device) { check.onDeviceTreeChanged (device); });

    // Its second device, and every report while the old server still quits, wait for the replacement.
    outdated.tavra.getChildWithName ("State").appendChild (juce::ValueTree ("Extra"), nullptr);
    EXPECT_EQ (events, juce::StringArray ("wait 500", "start " + programName));
    EXPECT_TRUE (bound.empty());

    // The old server is gone; what answers now is the replacement, outdated as well: said once.
    outdated.nodes.removeAllChildren (nullptr);
    TwoDeviceServer replacement ("1.2.0");
    // The node already belongs to the replacement's own tree and a ValueTree node can have only
    // one parent, so a copy is added.
    outdated.nodes.appendChild (replacement.fixture.node.createCopy(), nullptr);
    // Both devices of the replacement report 1.2.0, but the failure is told once for the server
    // and not once for each device.
    EXPECT_EQ (countEvents ("failed 1.2.0"), 1);
    EXPECT_EQ (countEvents ("start " + programName), 1);
}

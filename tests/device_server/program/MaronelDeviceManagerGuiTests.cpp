/*
 * Starts the device server program as a process of its own and checks it from outside: by its log,
 * its exit status, its UDP broadcasts and the tree that a TestClient mirrors. The fixture makes
 * one service type and gives it to both the server and the clients, which is how they meet. A test
 * first calls startServer(), then plugs simulated devices or connects a client, and polls for the
 * effect while messages are pumped. Extra environment lines and the command line wrapper have to
 * be in place before the start they are meant for, because spawn() reads them at each call.
 */
#include "tests/device_server/program/ServerProcess.h"

#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/messages/GoodByeMessage.h"
#include "shared/network/messages/Packet.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/platform/SquattedSharedFolders.h"

#include <gtest/gtest.h>

#include <memory>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

using tavra::test::pumpMessagesUntil;
using tavra::test::ServerProcess;

namespace
{
    /** A device whose interface the server has: it shows up under "Devices". */
    constexpr const char* pluggedDevice = "lumo";

    const juce::String banner ("MaronelDeviceManager 1.3.5  ---  Build date: ");

    /** Hears what the server broadcasts to the maker's UDP port, beside anyone else who listens there. */
    struct BroadcastListener
    {
        // Binds to the port that a default NetworkControllerConfig names, on all local addresses,
        // since the zeroed address stands for INADDR_ANY. Datagrams queue up from the bind on, so
        // a test has to create the listener before it makes the server quit; a goodbye sent
        // earlier would be lost.
        BroadcastListener()
        {
            fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            // Both options have to be set before bind(), or the port could not be shared with
            // another socket that already listens there.
            const int on = 1;
            ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
            ::setsockopt (fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof (on));
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((uint16_t) maronel::network::NetworkControllerConfig().udpPort);
            ::bind (fd, (sockaddr*) &address, sizeof (address));
        }

        ~BroadcastListener()    { ::close (fd); }

        /** Whether a goodbye from the node arrives in time (other servers of the test network say goodbye too). */
        bool receiveGoodByeFrom (juce::int64 nodeId)
        {
            // Each try takes one datagram off the queue, so other messages and the goodbyes of
            // other nodes are passed over until the wanted one comes or the time is up.
            return tavra::test::waitUntil ([&] { return nextDatagramIsGoodByeFrom (nodeId); });
        }

        // Takes at most one datagram. False stands for several cases alike: nothing came, it was
        // another kind of message, it could not be read, or the goodbye was from another node.
        bool nextDatagramIsGoodByeFrom (juce::int64 nodeId)
        {
            pollfd p { fd, POLLIN, 0 };

            // poll() gives 1 when the socket has something to report, 0 after 100 ms and -1 on an
            // error. Without this wait recv() could block for good and the caller's time limit
            // would have no effect.
            if (::poll (&p, 1, 100) != 1)
                return false;

            // 65536 bytes are more than a UDP datagram can carry, so recv() cuts nothing off.
            maronel::network::Packet packet (65536, maronel::network::Packet::udpTransport);
            // recv() gives -1 on an error; raised to 0, it is turned away by the size check below
            // instead of ending up as a negative packet size.
            packet.size = (juce::int32) juce::jmax ((ssize_t) 0, ::recv (fd, packet.data.data(), packet.data.size(), 0));

            // The size is tested first, so the message id is not read from a buffer that received
            // nothing.
            if (packet.size == 0 || packet.data[0] != maronel::network::GoodByeMessage::messageId)
                return false;

            // Other programs may send to this port too. A packet that makes the reader throw
            // counts as "not the wanted goodbye", and the caller goes on to the next one.
            try
            {
                maronel::network::GoodByeMessage goodBye;
                auto stream = packet.createReadingStream();
                goodBye.deserialise (stream);
                return goodBye.nodeId == nodeId;
            }
            catch (const std::exception&) {}

            return false;
        }

        int fd = -1;
    };

    // gtest builds the fixture anew for each test, so each has its own service type, folders and
    // server. If the test did not see the first process end, the destructor of ServerProcess kills
    // and reaps it.
    struct MaronelDeviceManagerProgramTest : public ::testing::Test
    {
        // Has to stay above the server: members are initialised in the order of their declaration,
        // and the server is built from this value.
        juce::String serviceType = tavra::test::makeUniqueServiceType ("_mdm");
        ServerProcess server { serviceType };

        // Returns once the log has its first device count, so a test can rely on the server having
        // got that far. The function has to stay void, because an ASSERT_ that fails leaves it
        // with a plain return.
        void startServer()
        {
            ASSERT_GT (server.spawn(), 0);
            ASSERT_TRUE (server.waitForLogLine ("Num Connected Devices")) << server.getLog();
        }

        // Can be polled before the client has a mirror: a child looked up in an invalid ValueTree
        // is just another invalid tree. It takes the first "Device", which is enough because these
        // tests plug one device each.
        juce::ValueTree findDevice (const tavra::test::TestClient& client)
        {
            return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device");
        }

        // The client has to be connected already, or there is no server node to send to. The
        // message goes by TCP to that node's connection alone. The deviceKey is the "key" property
        // of a mirrored device, or CommandManager::applicationKey for a command such as quit that
        // concerns the program itself.
        void sendCommand (tavra::test::TestClient& client, int commandId, int deviceKey, const juce::var& payload)
        {
            auto* node = client.controller.getNodeStateManager().getFirstNodeOfType (maronel::network::NodeType::Server);
            ASSERT_NE (node, nullptr);

            shared::messages::DeviceCommandMessage command;
            command.commandId = commandId;
            command.deviceKey = deviceKey;
            command.payload = payload;
            client.controller.sendMessage (command, maronel::network::TransportMode::TcpToConnection, node->getConnectionId());
        }
    };
}

TEST_F (MaronelDeviceManagerProgramTest, StartsWithItsBannerIsFoundByDnsSdPublishesAPluggedDeviceReportsABadImportAndQuitsOnTheQuitCommand)
{
    startServer();
    const auto log = server.getLog();
    // Needed beside the order check that follows: indexOf() gives -1 for a missing banner, and -1
    // would pass as "earlier".
    EXPECT_TRUE (log.contains (banner)) << log;
    EXPECT_LT (log.indexOf (banner), log.indexOf ("Num Connected Devices"));

    const auto plugged = usbaudiosim::Control::overSocket (server.getSimulatorSocket()).plug (pluggedDevice);
    ASSERT_FALSE (plugged.empty());

    // The client finds the server by browsing for its service type and connects over loopback.
    tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return findDevice (client).isValid(); })) << server.getLog();
    EXPECT_EQ (findDevice (client)["uid"].toString(), juce::String (plugged));
    // The same version number stands in the banner constant above, so the two change together.
    EXPECT_EQ (client.getFirstMirror().getChildWithName ("Devices")["version"].toString(), "1.3.5");
    EXPECT_TRUE (server.getLog().contains ("New Connection "));

    // The device offers the profile import; a path it cannot take is reported, not ignored.
    EXPECT_TRUE (findDevice (client).getChildWithName ("CMDs").getChildWithProperty ("value", shared::CommandManager::importTavraProfile).isValid());
    // The payload holds the profile's name, the file's path and a profile index, in this order.
    // The path is relative, and that is what the server is to turn down.
    sendCommand (client, shared::CommandManager::importTavraProfile, (int) findDevice (client)["key"],
                 juce::Array<juce::var> { "NAME", "relative/profile.tpf", -1 });
    EXPECT_TRUE (server.waitForLogLine ("Invalid import file path: relative/profile.tpf"));
    EXPECT_TRUE (server.waitForLogLine ("Import problem 6"));

    // The id and the listener both come before the quit command: the mirror that holds the id goes
    // away with the server, and the listener has to be bound by the time the goodbye is sent.
    const auto serverNodeId = (juce::int64) client.getFirstMirror()["uid"];
    BroadcastListener broadcasts;
    sendCommand (client, shared::CommandManager::quit, shared::CommandManager::applicationKey, juce::var()); // quit takes no payload

    EXPECT_TRUE (broadcasts.receiveGoodByeFrom (serverNodeId));
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0)) << server.getLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! client.getFirstMirror().isValid(); }));

    // Read again after the exit, because the copy taken at the start cannot hold the lines of the
    // shutdown.
    const auto end = server.getLog();
    EXPECT_TRUE (end.contains ("systemRequestedQuit"));
    EXPECT_TRUE (end.trimEnd().endsWith ("Shutdown")) << end;
}

TEST_F (MaronelDeviceManagerProgramTest, EndsInOrderOnSigterm)
{
    startServer();
    tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
    // The id is read after this wait: the "uid" of an invalid tree converts to 0, and the listener
    // would then look for a goodbye from node 0.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.getFirstMirror().isValid(); }));
    const auto serverNodeId = (juce::int64) client.getFirstMirror()["uid"];
    BroadcastListener broadcasts;

    server.signal (SIGTERM);
    EXPECT_TRUE (broadcasts.receiveGoodByeFrom (serverNodeId));

    // A normal exit: every thread was joined, nothing had to be killed.
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0)) << server.getLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! client.getFirstMirror().isValid(); }));

    const auto log = server.getLog();
    // juce::String (SIGTERM) is the signal's number, so on Linux the line looked for is "Quit
    // requested by signal 15".
    EXPECT_TRUE (log.contains ("Quit requested by signal " + juce::String (SIGTERM)));
    EXPECT_TRUE (log.trimEnd().endsWith ("Shutdown")) << log;
}

TEST_F (MaronelDeviceManagerProgramTest, ASecondStartWithExitAllMakesTheRunningOneQuit)
{
    startServer();

    // spawn() remembers the pid of the first process and just returns that of a later one. The
    // second start is therefore awaited by its pid with waitForOther(), the running server with
    // waitForExit().
    const auto second = server.spawn ({ "--please-exitall-now" });
    EXPECT_EQ (ServerProcess::waitForOther (second), std::optional<int> (0));
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0)) << server.getLog();

    const auto log = server.getLog();
    EXPECT_TRUE (log.contains ("Another instance started"));
    EXPECT_TRUE (log.contains ("Quit requested by the command line"));
    EXPECT_TRUE (log.trimEnd().endsWith ("Shutdown")) << log;
    // The second start handed over before it wrote a log of its own.
    EXPECT_EQ (server.getLogFiles().size(), 1);
}

// Without $XDG_RUNTIME_DIR the folder of its lock, its socket and the simulated driver's machine was
// /tmp/tavra-<uid>, which another user could make first: the server then refused to start.
TEST_F (MaronelDeviceManagerProgramTest, StartsAndKeepsOneInstanceWhenAnotherUserMadeItsFolderBelowTmpFirst)
{
    if (! tavra::test::SquattedSharedFolders::canBeMade())
        GTEST_SKIP() << "a /tmp of the test's own needs root";

    tavra::test::SquattedSharedFolders shared;
    tavra::test::TemporaryFolder home;
    server.extraEnvironment.add ("HOME=" + home.getFolder().getFullPathName());
    // spawn() calls this for each start, so the second start further down goes through the same
    // wrapper. The lambda holds references to shared and home, so no start may follow once this
    // test body has ended.
    server.commandLine = [&] (const std::vector<std::string>& words)
    {
        return shared.wrap (words, { server.config.getFolder(), home.getFolder() });
    };

    startServer();
    const auto folder = home.getChildFile (".cache/tavra/run");
    EXPECT_TRUE (server.getLog().contains ("Runtime folder: " + folder.getFullPathName())) << server.getLog();

    // The path is put together here because getSimulatorSocket() names the runtime folder of
    // ServerProcess, while this server keeps its socket in the folder below its home.
    const auto machine = folder.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString();
    EXPECT_FALSE (usbaudiosim::Control::overSocket (machine).plug (pluggedDevice).empty());
    EXPECT_TRUE (server.waitForLogLine ("Num Connected Devices: 1")) << server.getLog();

    // A later start finds the instance in the same folder.
    EXPECT_EQ (ServerProcess::waitForOther (server.spawn ({ "--please-exitall-now" })), std::optional<int> (0));
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0)) << server.getLog();
    EXPECT_TRUE (server.getLog().contains ("Another instance started"));
    EXPECT_TRUE (shared.isSquattedFolderUntouched());
}

// The user unit starts the server with $XDG_RUNTIME_DIR, a start from elsewhere may have none: the
// second still finds the first, hands over and ends.
TEST_F (MaronelDeviceManagerProgramTest, AStartWithoutTheRuntimeFolderOfTheRunningServerHandsOverToIt)
{
    startServer();

    tavra::test::TemporaryFolder home;
    // Added after the first start, so these lines reach the second one alone. spawn() compares
    // names up to the "=" and swaps its own XDG_RUNTIME_DIR line for this empty one. The new HOME
    // keeps the second start from meeting the first in a folder below a shared home.
    server.extraEnvironment.add ("XDG_RUNTIME_DIR=");
    server.extraEnvironment.add ("HOME=" + home.getFolder().getFullPathName());
    const auto second = server.spawn();
    // The lines would otherwise go along with any further start through the same object.
    server.extraEnvironment.clear();

    EXPECT_EQ (ServerProcess::waitForOther (second), std::optional<int> (0)) << "only one server runs";
    EXPECT_TRUE (server.waitForLogLine ("Another instance started")) << server.getLog();
    EXPECT_TRUE (server.isRunning());
    EXPECT_EQ (server.getLogFiles().size(), 1) << "the second start handed over before it wrote a log of its own";

    server.signal (SIGTERM);
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0));
}

TEST_F (MaronelDeviceManagerProgramTest, ASecondPlainStartHandsOverAndEnds)
{
    startServer();

    // Neither form may end the running server: no argument at all, and the bare word EXITALL,
    // which is not the option --please-exitall-now used above.
    for (const auto& arguments : { juce::StringArray(), juce::StringArray { "EXITALL" } })
    {
        const auto second = server.spawn (arguments);
        EXPECT_EQ (ServerProcess::waitForOther (second), std::optional<int> (0));
    }

    // The first and last positions differ once the text is there at least twice, that is, when
    // both starts have been noticed. With one entry they are equal, and the wait goes on.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return server.getLog().indexOf ("Another instance started")
                                                 != server.getLog().lastIndexOf ("Another instance started"); }));
    // Leaves time for a late quit to show, since the next two checks look for something that must
    // not happen.
    tavra::test::pumpMessagesFor (300);
    EXPECT_TRUE (server.isRunning());
    EXPECT_FALSE (server.getLog().contains ("Quit requested"));

    server.signal (SIGTERM);
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0));
}

TEST_F (MaronelDeviceManagerProgramTest, ACrashLeavesItsStackTraceInTheLog)
{
    startServer();
    server.signal (SIGSEGV);

    // waitForExit() gives a signal as its negative, so this expects -9. If SIGSEGV itself had
    // ended the process, the result would be -11.
    EXPECT_EQ (server.waitForExit(), std::optional<int> (-SIGKILL));
    const auto log = server.getLog();
    ASSERT_TRUE (log.contains ("MDM crashed!")) << log;
    // Counts the lines after the marker; trim() drops the line break that would count as an empty
    // first line. At least four have to be there.
    EXPECT_GT (juce::StringArray::fromLines (log.fromFirstOccurrenceOf ("MDM crashed!", false, false).trim()).size(), 3) << log;
}

TEST_F (MaronelDeviceManagerProgramTest, AnImportFromAClientOnThisMachineWritesTheFileIntoASimulatedTavra)
{
    const auto key = tavra::test::makeRandomKey();
    // Has to come before the start. The key is passed as hex digits without spaces (group size 0),
    // and writeProfileFile() below gets the same key.
    server.extraEnvironment.add ("TAVRA_PROFILE_FILE_KEY=" + juce::String::toHexString (key.getData(), (int) key.getSize(), 0));
    startServer();
    ASSERT_FALSE (usbaudiosim::Control::overSocket (server.getSimulatorSocket()).plug ("tavra").empty());

    tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
    auto findProfiles = [&] { return findDevice (client).getChildWithName ("State").getChildWithName ("Profiles"); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shared::tree::findChildParameter (findProfiles(), "CurProfile").isValid(); })) << server.getLog();

    // The file: the device's own state with one speaker output's trim changed.
    const auto device = findDevice (client);
    // Changed in a copy, so the client's mirror keeps the old trim. A trim of -3 seen there later
    // must have come back from the server. The copy also has no parent, so it can be appended to
    // another tree.
    auto state = device.getChildWithName ("State").createCopy();
    juce::String outputName;

    // Changes the first output that has a "Trim" and is not the master, then stops; its name is
    // kept to find the same output again after the import.
    for (const auto& channel : state.getChildWithName ("Outputs"))
        if (auto trim = shared::tree::findChildParameter (channel, "Trim"); trim.isValid() && ! channel["name"].toString().equalsIgnoreCase ("master"))
        {
            trim.setProperty ("value", -3.0, nullptr);
            outputName = channel["name"].toString();
            break;
        }

    ASSERT_TRUE (outputName.isNotEmpty());
    // The file's tree is "Devices" with a version, below it one "Device" with the pid and version
    // of the plugged one, and below that the changed "State".
    juce::ValueTree fileDevice ("Device");
    fileDevice.setProperty ("pid", device["pid"], nullptr).setProperty ("version", device["version"], nullptr);
    fileDevice.appendChild (state, nullptr);
    juce::ValueTree file ("Devices");
    file.setProperty ("version", "1.1.1", nullptr);
    file.appendChild (fileDevice, nullptr);

    tavra::test::TemporaryFolder folder;
    const auto path = folder.getChildFile ("studio.tpf");
    ASSERT_TRUE (shared::writeProfileFile (file, true, path, key));

    // The import goes to the profile that is current now, and the check of its name below looks
    // for the same index.
    const auto current = (int) shared::tree::findChildParameter (findProfiles(), "CurProfile")["value"];
    sendCommand (client, shared::CommandManager::importTavraProfile, (int) device["key"], juce::Array<juce::var> { "studio", path.getFullPathName(), current });

    // Looks the output up afresh at each call. While it is missing the value converts to 0.0, so
    // the wait simply goes on; -3.0 has an exact binary form, so comparing with == is sound here.
    auto importedTrim = [&]
    {
        const auto output = findDevice (client).getChildWithName ("State").getChildWithName ("Outputs").getChildWithProperty ("name", outputName);
        return (double) shared::tree::findChildParameter (output, "Trim")["value"];
    };

    EXPECT_TRUE (pumpMessagesUntil ([&] { return importedTrim() == -3.0; })) << server.getLog();
    // The name was sent as "studio" and is expected back in capitals.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        const auto profile = findProfiles().getChildWithProperty ("index", current);
        return shared::tree::findChildParameter (profile, "name")["value"].toString() == "STUDIO";
    }));
    EXPECT_TRUE (server.getLog().contains ("Starting profile import"));

    // The device reports that it took the values in, and the profile is saved.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return server.getLog().contains ("MDM: triggering save after complete profile import"); }))
        << server.getLog();
    EXPECT_FALSE (server.getLog().contains ("Import problem"));
}

// The real driver answers within a USB control transfer's time-out: with the simulated driver's owner
// stopped, the server's message thread waits on it no longer than a request takes, so clients that write
// to the device and clients that come meanwhile are still served.
TEST_F (MaronelDeviceManagerProgramTest, AStoppedSimulatedDriverKeepsNoClientWaitingLongerThanARequestTakes)
{
    startServer();
    const auto driver = usbaudiosim::Control::overSocket (server.getSimulatorSocket());
    ASSERT_FALSE (driver.plug ("tavra").empty());
    // Reads the digits after "process=": a reply with "process=812" gives 812. Without that text
    // the result is 0, which the next check stops, since kill() with pid 0 would signal the test's
    // own process group.
    const auto owner = juce::String (driver.execute ("status").text).fromFirstOccurrenceOf ("process=", false, false).getIntValue();
    ASSERT_GT (owner, 0);

    tavra::test::TestClient writer (serviceType, tavra::test::makeUniqueNodeId());
    auto volume = [&] { return shared::tree::findChildParameter (findDevice (writer).getChildWithName ("State").getChildWithName ("Outputs").getChild (0), "Vol"); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return volume().isValid(); })) << server.getLog();

    ASSERT_TRUE (tavra::test::stopProcess (owner));
    // A guard that lets the stopped process go on when the test body ends, also after a failed
    // ASSERT_. The pid is carried as the pointer's value and is not dereferenced; as it is above
    // 0, the pointer is not null and the deleter runs.
    const std::unique_ptr<void, void (*) (void*)> goesOn ((void*) (intptr_t) owner, [] (void* pid) { ::kill ((pid_t) (intptr_t) pid, SIGCONT); });

    // The values differ because setting a ValueTree property to the value it already has is no
    // change and would send nothing.
    for (const auto value : { -20.0, -21.0, -22.0 })
        volume().setProperty ("value", value, nullptr);

    // Connects while the driver is still stopped; getting a mirror within 15 seconds shows that
    // the server still serves newcomers.
    tavra::test::TestClient later (serviceType, tavra::test::makeUniqueNodeId());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return later.getFirstMirror().isValid(); }, 15000)) << server.getLog();
}

// A TAVRA the system does not let this user open (no udev rule) is told to every client with its port, and
// the entry goes once the device can be used and is served.
TEST_F (MaronelDeviceManagerProgramTest, ATavraWithoutAccessIsPublishedWithItsPortUntilItCanBeUsed)
{
    startServer();
    const auto driver = usbaudiosim::Control::overSocket (server.getSimulatorSocket());
    ASSERT_TRUE (driver.execute ("refuse 1-2").ok);

    tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
    auto refused = [&] { return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("InaccessibleDevices"); };
    // An invalid tree has 0 children, so this also waits for the "InaccessibleDevices" entry
    // itself to appear.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return refused().getNumChildren() == 1; })) << server.getLog();
    EXPECT_EQ (refused().getChild (0)["port"].toString(), "1-2");
    EXPECT_EQ (refused().getChild (0)["reason"].toString(), "accessDenied");
    EXPECT_TRUE (server.getLog().contains ("Refused device at 1-2")) << server.getLog();

    // The rule installed and the TAVRA plugged again: served, and nothing is said to be out of reach.
    ASSERT_TRUE (driver.execute ("allow 1-2").ok);
    ASSERT_FALSE (driver.plug ("tavra").empty());
    // Both are asked in one condition, so the wait ends at a moment when the device is there and
    // the whole entry, not just its child, is gone.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return findDevice (client).isValid() && ! refused().isValid(); })) << server.getLog();
}

// udev's rule starts the server at every event of the maker's devices: a second start hands over and ends,
// and the running server looks at the bus again, so a device whose access came with that event is served.
TEST_F (MaronelDeviceManagerProgramTest, ASecondStartHandsOverAndTheRunningOneScansTheBusAgain)
{
    startServer();
    ASSERT_TRUE (server.waitForLogLine ("Num Connected Devices: 0"));
    // Marks the end of the log so far. The count that the server wrote at its start lies before
    // this point and cannot be taken for the new scan.
    const auto scans = server.getLog().length();

    const auto second = server.spawn ({});
    EXPECT_EQ (ServerProcess::waitForOther (second), std::optional<int> (0));
    // The order matters: a device count has to follow the note about the other instance, as a
    // count before it would not come from the hand-over.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        const auto later = server.getLog().substring (scans);
        return later.contains ("Another instance started")
            && later.fromFirstOccurrenceOf ("Another instance started", false, false).contains ("Num Connected Devices");
    })) << server.getLog();
    EXPECT_FALSE (server.waitForExit (200).has_value()) << "the running server goes on";
}

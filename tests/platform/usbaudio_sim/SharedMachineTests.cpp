#include "platform/usbaudio/TUsbAudioApi.h"
#include "platform/usbaudio_sim/MachineConnection.h"
#include "platform/usbaudio_sim/MachineProtocol.h"
#include "platform/usbaudio_sim/MachineServer.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/platform/usbaudio_sim/PeerProgram.h"
#include "tests/support/StoppedProcess.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/platform/ForeignRuntimeFolder.h"
#include "tests/support/usb/SimulatedDriverTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using tavra::test::ForeignRuntimeFolder;
using tavra::test::PeerProgram;
using tavra::test::waitUntil;

namespace
{
    /** The programs of one user with a per-user runtime folder of their own, as each test network gives
        them: the machine they share is served there. The peers and the tool inherit it.
    */
    class SharedMachineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            for (const auto* name : { "XDG_RUNTIME_DIR", "TAVRA_USBAUDIO_SIM_SOCKET" })
                if (const auto* value = std::getenv (name))
                    saved.emplace_back (name, value);

            ::setenv ("XDG_RUNTIME_DIR", runtime.getFolder().getFullPathName().toRawUTF8(), 1);
            ::unsetenv ("TAVRA_USBAUDIO_SIM_SOCKET");
        }

        void TearDown() override
        {
            // Nothing left plugged: the owner ends with the last program.
            if (socket().exists())
                tool ("unplug all");

            ::unsetenv ("XDG_RUNTIME_DIR");

            for (const auto& [name, value] : saved)
                ::setenv (name.c_str(), value.c_str(), 1);
        }

        juce::File socket() const
        {
            return runtime.getChildFile ("tavra-" + juce::String ((int) ::getuid()) + "/usbaudio-sim.sock");
        }

        static usbaudiosim::Reply tool (const juce::String& commandLine)
        {
            return tavra::test::runSimulatedDriverTool (juce::StringArray::fromTokens (commandLine, " ", "\""));
        }

        /** How many class requests the owner has answered, from the tool's "calls". */
        static int ownerReads()
        {
            for (const auto& line : juce::StringArray::fromLines (juce::String (tool ("calls").text)))
                if (line.startsWith ("TUSBAUDIO_AudioControlRequestGet "))
                    return line.fromLastOccurrenceOf (" ", false, false).getIntValue();

            return 0;
        }

        /** The owner's process id, from the tool's "status". */
        static int ownerProcess()
        {
            return juce::String (tool ("status").text).fromFirstOccurrenceOf ("process=", false, false).getIntValue();
        }

        /** Whether a process runs (a zombie has ended). */
        static bool runs (int pid)
        {
            const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
            return ::kill (pid, 0) == 0 && ! stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWith ("Z");
        }

        /** "<status> <handle>" of an "open": the handle. */
        static juce::String handleOf (const juce::String& answer)
        {
            EXPECT_TRUE (answer.startsWith ("0 ")) << answer;
            return answer.fromFirstOccurrenceOf (" ", false, false);
        }

        tavra::test::TemporaryFolder runtime;
        std::vector<std::pair<std::string, std::string>> saved;
    };
}

TEST_F (SharedMachineTest, ADevicePluggedByTheToolIsSeenWithItsStateByEveryProgramThatLoadsTheDriver)
{
    const auto plugged = tool ("plug uac2-basic");
    ASSERT_TRUE (plugged.ok) << plugged.text;
    const auto id = juce::String (plugged.text).trim();

    PeerProgram first, second;
    EXPECT_EQ (first.ask ("count"), "0 1");
    EXPECT_EQ (second.ask ("count"), "0 1");
    const auto a = handleOf (first.ask ("open 0"));
    const auto b = handleOf (second.ask ("open 0"));
    EXPECT_EQ (first.ask ("id " + a), "0 " + id);
    EXPECT_NE (juce::String (tool ("list").text).indexOf ("handles=2"), -1) << tool ("list").text;

    // A value one program writes is the value the other reads, and the tool.
    EXPECT_EQ (second.ask ("set " + b + " 11 2 1 00fb"), "0");
    EXPECT_EQ (first.ask ("get " + a + " 11 2 1 2"), "0 00fb");
    EXPECT_EQ (juce::String (tool ("get uac2-basic 11 2 1").text).trim(), "00fb");

    // The device keeps one change queue: the record one program reads is gone for the other.
    ASSERT_TRUE (tool ("set uac2-basic 11 2 1 00fe").ok);
    EXPECT_EQ (first.ask ("get " + a + " 58 13 0 4"), "0 0201000b");
    EXPECT_EQ (second.ask ("get " + b + " 58 13 0 4"), "0 ff000000");
    EXPECT_EQ (second.ask ("get " + b + " 11 2 1 2"), "0 00fe");

    // A program's own control commands reach the same machine.
    EXPECT_EQ (second.ask ("ctl get uac2-basic 11 2 1"), "ok 00fe");

    // Every program hears of a device that leaves.
    EXPECT_EQ (first.ask ("watch"), "0");
    EXPECT_EQ (second.ask ("watch"), "0");
    ASSERT_TRUE (tool ("unplug all").ok);
    EXPECT_EQ (first.ask ("wait-plug"), "1");
    EXPECT_EQ (second.ask ("wait-plug"), "1");
    EXPECT_EQ (first.ask ("count"), "0 0");
    EXPECT_EQ (first.ask ("get " + a + " 11 2 1 2").upToFirstOccurrenceOf (" ", false, false), juce::String (TSTATUS_DEVICE_DISCONNECTED));
}

TEST_F (SharedMachineTest, ProgramsStartedAtOnceShareOneOwner)
{
    std::vector<std::unique_ptr<PeerProgram>> peers;

    for (int i = 0; i < 6; ++i)
        peers.push_back (std::make_unique<PeerProgram>());

    for (auto& peer : peers)
        peer->send ("ctl status");

    juce::StringArray owners;

    for (auto& peer : peers)
    {
        const auto answer = peer->receive();
        ASSERT_TRUE (answer.startsWith ("ok process=")) << answer;
        owners.addIfNotAlreadyThere (answer.fromFirstOccurrenceOf ("process=", false, false).upToFirstOccurrenceOf (" ", false, false));
    }

    EXPECT_EQ (owners.size(), 1) << owners.joinIntoString (", ");

    // The six programs and the tool (an owner that found another serving looked once, and went).
    const auto expected = "process=" + owners[0] + " programs=7 devices=0";
    EXPECT_TRUE (waitUntil ([&] { return juce::String (tool ("status").text).trim() == expected; })) << tool ("status").text;
}

TEST_F (SharedMachineTest, TheOwnerKeepsPluggedDevicesWithoutProgramsAndEndsOnceNothingIsPluggedOrConnected)
{
    ASSERT_TRUE (tool ("plug uac2-basic KEPT").ok);
    EXPECT_TRUE (socket().exists());
    EXPECT_NE (juce::String (tool ("list").text).indexOf ("KEPT name=uac2-basic"), -1);

    {
        PeerProgram peer;
        EXPECT_EQ (peer.ask ("count"), "0 1");
        ASSERT_TRUE (tool ("unplug all").ok);

        // A program is still connected.
        EXPECT_TRUE (tool ("status").ok);
    }

    EXPECT_TRUE (waitUntil ([&] { return ! socket().exists(); }));
    const auto after = tool ("list");
    EXPECT_FALSE (after.ok);
    EXPECT_NE (after.text.find ("no simulated driver serves"), std::string::npos) << after.text;
}

TEST_F (SharedMachineTest, TheOwnerEndsWhenItsSocketIsRemovedEvenWithDevicesPlugged)
{
    // As when a test network ends and its runtime folder goes: nobody could reach the devices any more.
    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    const auto owner = ownerProcess();
    ASSERT_TRUE (runs (owner));

    ASSERT_EQ (::unlink (socket().getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (waitUntil ([&] { return ! runs (owner); }));
}

TEST_F (SharedMachineTest, AnOwnerWithDevicesPluggedEndsWhenTheTestThatStartedItRemovesItsFolder)
{
    // As the device server's tests place the machine in a temporary folder of theirs.
    int owner = 0;
    juce::File removed;

    {
        tavra::test::TemporaryFolder folder;
        removed = folder.getFolder();
        const auto at = "--socket " + folder.getChildFile ("usbaudio-sim.sock").getFullPathName() + " ";
        ASSERT_TRUE (tool (at + "plug uac2-basic").ok);
        owner = juce::String (tool (at + "status").text).fromFirstOccurrenceOf ("process=", false, false).getIntValue();
        ASSERT_TRUE (runs (owner));
    }

    EXPECT_FALSE (removed.exists());
    EXPECT_TRUE (waitUntil ([&] { return ! runs (owner); }));
}

TEST_F (SharedMachineTest, AProgramThatEndsGivesUpItsHandles)
{
    ASSERT_TRUE (tool ("plug uac2-basic HELD").ok);

    {
        PeerProgram peer;
        EXPECT_EQ (peer.ask ("count"), "0 1");
        handleOf (peer.ask ("open 0"));
        EXPECT_NE (juce::String (tool ("list").text).indexOf ("handles=1"), -1);
        peer.kill();
    }

    EXPECT_TRUE (waitUntil ([&] { return juce::String (tool ("list").text).contains ("handles=0"); })) << tool ("list").text;
}

TEST_F (SharedMachineTest, AProgramWithAMachineOfItsOwnNeitherSeesNorShowsTheSharedDevices)
{
    ASSERT_TRUE (tool ("plug uac2-basic SHARED").ok);

    const auto own = usbaudiosim::Control::inProcess (USBAUDIO_SIM_LIBRARY);
    ASSERT_TRUE (own.isUsable());
    ASSERT_EQ (own.plug ("uac2-basic", "OWN"), "OWN");

    const auto ownList = own.execute ("list").text;
    EXPECT_NE (ownList.find ("OWN"), std::string::npos);
    EXPECT_EQ (ownList.find ("SHARED"), std::string::npos);

    PeerProgram peer;
    const auto sharedList = peer.ask ("ctl list");
    EXPECT_TRUE (sharedList.contains ("SHARED")) << sharedList;
    EXPECT_FALSE (sharedList.contains ("OWN")) << sharedList;

    own.execute ("unplug all");
}

TEST_F (SharedMachineTest, ThisProcessReachesTheSharedMachineAndBackAtItsOwnWhenAsked)
{
    ASSERT_TRUE (tool ("plug uac2-basic FROM-TOOL").ok);
    const auto shared = usbaudiosim::Control::inProcess (USBAUDIO_SIM_LIBRARY, socket().getFullPathName().toStdString());
    ASSERT_TRUE (shared.isUsable());
    EXPECT_EQ (shared.plug ("uac2-basic", "FROM-TEST"), "FROM-TEST");

    const auto list = juce::String (tool ("list").text);
    EXPECT_TRUE (list.contains ("FROM-TOOL") && list.contains ("FROM-TEST")) << list;

    const auto own = usbaudiosim::Control::inProcess (USBAUDIO_SIM_LIBRARY);
    EXPECT_EQ (own.execute ("list").text, "");
}

namespace
{
    /** This process's children that have ended and wait to be reaped. */
    juce::StringArray zombieChildren()
    {
        juce::StringArray zombies;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            for (const auto& child : juce::StringArray::fromTokens (task.getChildFile ("children").loadFileAsString(), false))
                if (child.isNotEmpty()
                     && juce::File ("/proc/" + child + "/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z"))
                    zombies.add (child);

        return zombies;
    }
}

TEST_F (SharedMachineTest, AProgramThatStartsTheOwnerKeepsNoEndedChildOfItBehind)
{
    // Nobody serves yet: loading the driver starts the owner, whose first process ends once it serves.
    const auto shared = usbaudiosim::Control::inProcess (USBAUDIO_SIM_LIBRARY, socket().getFullPathName().toStdString());
    ASSERT_TRUE (shared.isUsable());
    EXPECT_EQ (shared.plug ("uac2-basic", "STARTED-HERE"), "STARTED-HERE");
    EXPECT_TRUE (tavra::test::waitUntil ([] { return zombieChildren().isEmpty(); })) << zombieChildren().joinIntoString (" ");
}

TEST_F (SharedMachineTest, AnOwnerThatWentAwayIsReplacedAndItsProgramsAreToldToEnumerate)
{
    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    PeerProgram peer;
    EXPECT_EQ (peer.ask ("count"), "0 1");
    EXPECT_EQ (peer.ask ("watch"), "0");

    const auto owner = ownerProcess();
    ASSERT_GT (owner, 0);
    ASSERT_EQ (::kill (owner, SIGKILL), 0);

    // The program's next calls reach a new owner, with nothing plugged, and it is told to look again.
    EXPECT_TRUE (waitUntil ([&] { return peer.ask ("count") == "0 0"; }));
    EXPECT_NE (ownerProcess(), owner);
    EXPECT_EQ (peer.ask ("wait-plug"), "1");
}

TEST_F (SharedMachineTest, AConnectionThatSpeaksNonsenseIsDroppedAndTheOthersAreServed)
{
    PeerProgram peer;
    EXPECT_EQ (peer.ask ("count"), "0 0");

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", socket().getFullPathName().toRawUTF8());

    usbaudiosim::protocol::Call tooLong;
    tooLong.function = (uint32_t) usbaudiosim::protocol::Function::execute;
    tooLong.inputLength = 0xffffffff;
    usbaudiosim::protocol::Call unknown;
    unknown.function = 999;

    for (const auto& call : { tooLong, unknown })
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ASSERT_EQ (::send (fd, &call, sizeof (call), MSG_NOSIGNAL), (ssize_t) sizeof (call));

        char reply;
        EXPECT_EQ (::recv (fd, &reply, 1, 0), 0);
        ::close (fd);
    }

    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    EXPECT_EQ (peer.ask ("count"), "0 1");
}

// Below /tmp another user may make the per-user folder first and serve a driver of theirs in it: neither the
// tool nor a program that loads the driver connects there, and the tool says why.
TEST (SharedMachineFolder, OneAnotherUserCouldReachIsRefusedBeforeAnythingConnectsToItsSocket)
{
    std::vector kinds { ForeignRuntimeFolder::Kind::openToOthers, ForeignRuntimeFolder::Kind::link };

    if (::getuid() == 0)
        kinds.push_back (ForeignRuntimeFolder::Kind::othersOwn);

    tavra::test::ScopedEnvironmentVariable shared ("TAVRA_USBAUDIO_SIM_SOCKET", {});
    ::unsetenv ("TAVRA_USBAUDIO_SIM_SOCKET");

    for (const auto kind : kinds)
    {
        SCOPED_TRACE (ForeignRuntimeFolder::describe (kind));
        ForeignRuntimeFolder foreign (kind, "usbaudio-sim.sock");

        for (const auto* command : { "status", "plug uac2-basic" })
        {
            const auto reply = tavra::test::runSimulatedDriverTool (juce::StringArray::fromTokens (command, false));
            EXPECT_FALSE (reply.ok) << command;
            EXPECT_NE (reply.text.find ("not a folder of this user's alone"), std::string::npos) << reply.text;
        }

        {
            PeerProgram peer;
            const auto answer = peer.ask ("count");
            EXPECT_FALSE (answer.startsWith ("0 ")) << answer;
        }

        EXPECT_FALSE (foreign.wasConnectedTo());
    }
}

// A program polls its devices all the time: a read it made before, of a machine where nothing has changed
// since, is answered without a round trip to the owner. Anything that may change the answer (a change on
// the device, a write, a failure rule, a queued change) is seen by the very next read.
TEST_F (SharedMachineTest, ARepeatedReadIsAnsweredByTheProgramUntilAnythingChangesOnTheMachine)
{
    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    PeerProgram peer;
    EXPECT_EQ (peer.ask ("count"), "0 1");
    const auto handle = handleOf (peer.ask ("open 0"));
    const auto read = "get " + handle + " 11 2 1 2";

    const auto first = peer.ask (read);
    ASSERT_TRUE (first.startsWith ("0 ")) << first;
    const auto readsBefore = ownerReads();

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (peer.ask (read), first);

    // A few may go through, when the connection has been quiet for a while; not every one.
    EXPECT_LT (ownerReads() - readsBefore, 10);

    ASSERT_TRUE (tool ("set uac2-basic 11 2 1 00fe").ok);
    EXPECT_EQ (peer.ask (read), "0 00fe");

    EXPECT_EQ (peer.ask ("set " + handle + " 11 2 1 00fb"), "0");
    EXPECT_EQ (peer.ask (read), "0 00fb");

    ASSERT_TRUE (tool ("fail uac2-basic request direction=get entity=11 selector=2 status=stall count=1").ok);
    EXPECT_EQ (peer.ask (read).trim(), juce::String (TSTATUS_REQUEST_STALLED));
    EXPECT_EQ (peer.ask (read), "0 00fb");

    // The change queue: the records of the changes above, then empty; then a record the device queued.
    const auto queue = "get " + handle + " 58 13 0 4";

    for (int i = 0; i < 10 && peer.ask (queue) != "0 ff000000"; ++i) {}

    EXPECT_EQ (peer.ask (queue), "0 ff000000");
    EXPECT_EQ (peer.ask (queue), "0 ff000000");
    ASSERT_TRUE (tool ("set uac2-basic 11 2 1 00fa").ok);
    EXPECT_EQ (peer.ask (queue), "0 0201000b");
    EXPECT_EQ (peer.ask (queue), "0 ff000000");
}

// A client that takes a device's meters has its meter banks read every 90 ms: memory the device has not
// changed is answered by the program too, until a change of it.
TEST_F (SharedMachineTest, ARepeatedMemoryReadIsAnsweredByTheProgramUntilTheMemoryChanges)
{
    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    PeerProgram peer;
    EXPECT_EQ (peer.ask ("count"), "0 1");
    const auto handle = handleOf (peer.ask ("open 0"));
    const auto read = "mem " + handle + " 58 0 8";

    const auto first = peer.ask (read);
    ASSERT_EQ (first, "0 0010002000300040");
    const auto readsBefore = ownerReads();

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (peer.ask (read), first);

    // A few may go through, when the connection has been quiet for a while; not every one.
    EXPECT_LT (ownerReads() - readsBefore, 10);

    ASSERT_TRUE (tool ("set-mem uac2-basic 58 0 1122").ok);
    EXPECT_EQ (peer.ask (read), "0 1122002000300040");
}

namespace
{
    /** A connection to the owner that speaks the frames itself, as a program that misbehaves would. */
    class RawConnection
    {
    public:
        explicit RawConnection (const juce::File& socket)
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", socket.getFullPathName().toRawUTF8());
            fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
            usbaudiosim::MachineConnection::setTimeouts (fd, tavra::test::waitLimitMs);
        }

        ~RawConnection()     { ::close (fd); }

        bool sendCall (usbaudiosim::protocol::Function function, uint32_t inputLength)
        {
            usbaudiosim::protocol::Call call;
            call.function = (uint32_t) function;
            call.inputLength = inputLength;
            return ::send (fd, &call, sizeof (call), MSG_NOSIGNAL) == (ssize_t) sizeof (call);
        }

        bool sendBytes (size_t count)
        {
            const std::vector<char> bytes (count, 0x5a);
            return usbaudiosim::MachineConnection::sendFrame (fd, bytes.data(), bytes.size(), nullptr, 0);
        }

        /** Whether the owner closed it (and said nothing before). */
        bool wasClosed()
        {
            char byte;
            return ::recv (fd, &byte, 1, 0) == 0;
        }

        int fd = -1;
        bool connected = false;
    };

    /** A process's resident memory in MB. */
    int residentMegabytes (int pid)
    {
        const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
        return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getIntValue() / 1024;
    }
}

// A call says how many bytes follow it: no more than such a call can carry (a control request's data, a
// command line, a firmware file) is taken, and what is taken is taken as it comes, never on trust.
TEST_F (SharedMachineTest, ACallDeclaringMoreBytesThanItCanCarryIsRefusedAndMemoryFollowsTheBytesThatCame)
{
    using usbaudiosim::protocol::Function;
    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    const auto owner = ownerProcess();

    const struct { Function function; uint32_t length; } tooLong[] {
        { Function::requestSet, 0x10000 },
        { Function::execute, 1024 * 1024 + 1 },
        { Function::getDeviceCount, 1 },
        { Function::loadFirmware, 64 * 1024 * 1024 + 1 },
    };

    for (const auto& call : tooLong)
    {
        SCOPED_TRACE ((int) call.function);
        RawConnection connection (socket());
        ASSERT_TRUE (connection.connected && connection.sendCall (call.function, call.length));
        EXPECT_TRUE (connection.wasClosed());
    }

    // Eight firmware files announced, 1 MB of each sent (taken in, since the socket holds less).
    const auto before = residentMegabytes (owner);
    std::vector<std::unique_ptr<RawConnection>> uploads;

    for (int i = 0; i < 8; ++i)
    {
        auto& upload = uploads.emplace_back (std::make_unique<RawConnection> (socket()));
        ASSERT_TRUE (upload->connected && upload->sendCall (Function::loadFirmware, 64 * 1024 * 1024) && upload->sendBytes (1024 * 1024));
    }

    EXPECT_LT (residentMegabytes (owner) - before, 128);
    EXPECT_TRUE (tool ("status").ok);
}

// The owner serves a bounded number of connections: those that hold nothing and say nothing give their
// place up, so the tool and new programs get in; a program that holds something keeps its connection.
TEST_F (SharedMachineTest, IdleConnectionsThatHoldNothingAreClosedSoTheToolAndNewProgramsGetIn)
{
    PeerProgram watching;
    ASSERT_EQ (watching.ask ("watch"), "0");

    std::vector<std::unique_ptr<RawConnection>> idle;

    for (int i = 0; i < usbaudiosim::MachineServer::maximumConnections; ++i)
        idle.push_back (std::make_unique<RawConnection> (socket()));

    EXPECT_TRUE (waitUntil ([&] { return tool ("status").ok; })) << tool ("status").text;

    for (auto& connection : idle)
        EXPECT_TRUE (connection->wasClosed());

    // The watching program was told nothing and keeps its connection and events.
    EXPECT_TRUE (juce::String (tool ("status").text).contains ("programs=2")) << tool ("status").text;
    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    EXPECT_EQ (watching.ask ("wait-plug"), "1");
}

// The owner signals a program's plug-and-play events itself: a program whose event cannot take a signal
// (a full pipe) must not hold up the owner, nor anyone else's call.
TEST_F (SharedMachineTest, APlugAndPlayEventThatCannotBeWrittenHoldsNothingUp)
{
    PeerProgram first;
    ASSERT_EQ (first.ask ("watch"), "0");

    int full[2];
    ASSERT_EQ (::pipe2 (full, O_CLOEXEC | O_NONBLOCK), 0);
    const std::vector<char> bytes (4096, 1);

    while (::write (full[1], bytes.data(), bytes.size()) > 0) {}

    ::fcntl (full[1], F_SETFL, 0);

    usbaudiosim::MachineConnection wedging;
    std::string problem;
    ASSERT_TRUE (wedging.connect (socket().getFullPathName().toStdString(), {}, problem)) << problem;
    usbaudiosim::protocol::Call registration;
    registration.function = (uint32_t) usbaudiosim::protocol::Function::registerPnp;
    registration.arguments[0] = 1;
    usbaudiosim::protocol::Reply reply;
    ASSERT_TRUE (wedging.call (registration, nullptr, nullptr, reply, &full[1], 1));

    EXPECT_TRUE (tool ("plug uac2-basic").ok);
    EXPECT_EQ (first.ask ("wait-plug"), "1");
    EXPECT_TRUE (tool ("unplug all").ok);
    EXPECT_EQ (first.ask ("wait-plug"), "1");

    ::close (full[0]);
    ::close (full[1]);
}

// The real driver answers within a USB control transfer's time-out: a program's call waits no longer on
// an owner that stopped, and the program reaches the owner again once it goes on.
TEST_F (SharedMachineTest, ACallOnAnOwnerThatStoppedFailsWithinAControlTransfersTime)
{
    ASSERT_TRUE (tool ("plug uac2-basic").ok);
    PeerProgram peer;
    EXPECT_EQ (peer.ask ("count"), "0 1");
    const auto handle = handleOf (peer.ask ("open 0"));
    const auto owner = ownerProcess();
    ASSERT_TRUE (tavra::test::stopProcess (owner));

    // Writes: never answered by the program itself.
    const auto started = juce::Time::getMillisecondCounter();

    for (int i = 0; i < 3; ++i)
        EXPECT_NE (peer.ask ("set " + handle + " 11 2 1 00fb"), "0");

    const auto waited = (int) (juce::Time::getMillisecondCounter() - started);

    // A program that starts meanwhile, and the tool, are told so as soon.
    const auto startedLater = juce::Time::getMillisecondCounter();
    PeerProgram later;
    EXPECT_NE (later.ask ("count"), "0 1");
    const auto status = tool ("status");
    EXPECT_FALSE (status.ok);
    EXPECT_NE (status.text.find ("does not answer"), std::string::npos) << status.text;
    const auto waitedLater = (int) (juce::Time::getMillisecondCounter() - startedLater);

    ::kill (owner, SIGCONT);
    EXPECT_LT (waited, 3 * 2 * usbaudiosim::MachineConnection::callTimeoutMs);
    EXPECT_LT (waitedLater, 2 * 2 * usbaudiosim::MachineConnection::callTimeoutMs);

    EXPECT_TRUE (waitUntil ([&] { return peer.ask ("count") == "0 1"; }));
}

// Prints, for one simulated TAVRA behind the device server and loopback clients:
//  - the size of the whole tree as a client receives it (message 104) and the time its interface takes to build it;
//  - p50/p99 of a client's write of the master volume until the device holds it (SET CUR);
//  - p50/p99 of a front-panel change until every one of 16 clients holds it;
//  - p50/p99 of one client's write until the other 15 clients hold it;
//    each on isolated changes (the next once the last has arrived and every coalescing window has
//    closed), so that each figure is what a single change costs; goal p99 at most 7 ms each with no
//    burners beside it (one 5 ms poll and the work), 10 ms with up to a burner on every processor, 25 ms
//    with up to twice as many ("--burners n");
//  - the real MaronelDeviceManager program with a simulated TAVRA at rest, 8 clients (another process)
//    receiving its meters while the levels move: its threads' processor time and wake-ups from /proc,
//    as a ratio to a thread of this program waking every 5 ms (and to a process doing the same) over the
//    same stretch, in 5 stretches. Goal: its threads' wake-ups, named, within what the polling and the
//    meters need (bench/BenchIdleBudgets.h); its processor time is printed.
//
// It exits with 1 when a goal is missed or samples are lost. --quick: 2 builds, 10 samples, 1 s idle, no
// figure judged.
//
//   scripts/with-test-network.sh build/bin/tavra_server_bench [samples, default 200] [idle seconds, default 10] [--burners n] [--quick]

#include "bench/BenchCpuBurners.h"
#include "bench/BenchFloorThread.h"
#include "bench/BenchIdleBudgets.h"
#include "bench/BenchIdleGoals.h"
#include "bench/BenchLoadBesideFloor.h"
#include "bench/BenchMeterClients.h"
#include "bench/BenchMovingMeters.h"
#include "bench/BenchServerProgram.h"
#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/models/tavra/TeskUsbDeviceInterface.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/UsbDeviceServer.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <map>

namespace
{
    // Each path, quiet: one 5 ms poll of the device's change queue (or one write) and the work. With a burner
    // on every processor a woken thread shares one; with twice as many it waits its turn behind one.
    constexpr tavra::bench::LoadBands serverPathGoal { 7.0, 10.0, 25.0 };
}

#include <unistd.h>

namespace
{
    using tavra::bench::nowMs;
    using tavra::bench::percentileOf;
    using tavra::bench::printSpread;
    using tavra::test::pumpMessagesUntil;

    const std::string instanceId = "USB\\SIM\\TAVRA-BENCH";

    juce::ValueTree masterVolume (const juce::ValueTree& device)
    {
        return shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("Outputs").getChild (0), "Vol");
    }

    juce::ValueTree mirroredDevice (const tavra::test::TestClient& client)
    {
        return tavra::bench::MeterListeningClients::deviceOf (client);
    }

    /** The level as the device holds it: dB × 256, little endian, in hex. */
    juce::String deviceBytes (double dB)
    {
        const auto raw = (int32_t) juce::roundToInt (dB * 256.0);
        return juce::String::toHexString (&raw, 4, 0);
    }

    /** After a change has arrived: the synchronisers' windows it opened (on the client and on the
        server) close, so that the next change is one on its own.
    */
    void waitForWindowsToClose()
    {
        tavra::test::pumpMessagesFor (shared::ThrottledValueTreeSynchroniser::flushIntervalMs + 20);
    }

    /** Milliseconds from each of `samples` changes (made by `change`, which returns the level it set) until
        every receiver holds that master volume, each change on its own; it stops at one that never arrives.
    */
    std::vector<double> timeIsolatedChanges (int samples, const std::function<double (int)>& change,
                                             const std::vector<const tavra::test::TestClient*>& receivers)
    {
        std::vector<double> times;

        for (int i = 0; i < samples; ++i)
        {
            const auto start = nowMs();
            const auto dB = change (i);

            const auto arrived = pumpMessagesUntil ([&]
            {
                return std::all_of (receivers.begin(), receivers.end(),
                                    [dB] (auto* client) { return (double) masterVolume (mirroredDevice (*client))["value"] == dB; });
            }, 5000);

            if (! arrived)
                break;

            times.push_back (nowMs() - start);
            waitForWindowsToClose();
        }

        return times;
    }

    /** The client side of the idle measurement, in a process of its own so its work is not counted:
        `count` clients receiving meters, which write "listening" to the report file once all listen.
    */
    int runClients (int count, const juce::String& serviceType, const juce::File& report)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        tavra::bench::ScopedQuietLog quiet;
        tavra::bench::MeterListeningClients clients (count, serviceType);
        const auto end = nowMs() + 600000;

        while (nowMs() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

            if (clients.listenOnceEveryClientHasTheDevice() && ! report.existsAsFile())
                report.replaceWithText ("listening\n");
        }

        return 0;
    }

    /** The real device server program with a simulated TAVRA at rest while 8 clients (another process)
        receive its moving meters, beside the floor over the same stretch; prints its figures.
    */
    void measureIdleProgram (int seconds, int settleMs, tavra::bench::Goals& goals)
    {
        const tavra::bench::FloorThread floor;
        const tavra::bench::FloorProcess floorProcess (floor);
        tavra::bench::ServerProgram server (TAVRA_DEVICE_SERVER_PROGRAM);

        // The server creates a device's interface 3 s after its arrival.
        const auto plugged = server.pid > 0 && server.waitForLogLine ("Num Connected Devices")
                                 ? usbaudiosim::Control::overSocket (server.getSimulatorSocket()).plug ("tavra") : std::string();

        if (plugged.empty() || ! server.waitForLogLine ("Initialised device"))
        {
            goals.expect (false, "the device server program took the simulated TAVRA");
            return;
        }

        const auto report = server.runtime.getChildFile ("clients.txt");
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        juce::ChildProcess clients;

        if (! clients.start (juce::StringArray { self, "--clients", "8", server.serviceType, report.getFullPathName() }, 0)
             || ! pumpMessagesUntil ([&] { return report.existsAsFile() || ! clients.isRunning(); }, 90000) || ! clients.isRunning())
        {
            goals.expect (false, "8 clients received the TAVRA's tree and listen to its meters");
            return;
        }

        const tavra::bench::MovingMeters moving (server.getSimulatorSocket(), plugged);
        tavra::test::pumpMessagesFor (settleMs);
        const auto m = tavra::bench::LoadBesideFloor::measureStretches (floor, { (int) server.pid }, seconds, &floorProcess);
        clients.kill();

        std::printf ("  MaronelDeviceManager %s;\n  %s\n  %s\n", m.describe (0, 4).c_str(), m.describeFloor().c_str(), m.describeFloorProcess().c_str());
        m.printLost();
        std::fflush (stdout);
        const std::string program ("MaronelDeviceManager with a TAVRA, 8 clients taking its moving meters");
        // The processor time is printed only: the server writes each frame to 8 clients, work of its own
        // beyond its wake-ups, which the counts judge.
        tavra::bench::judgeWakeups (goals, program, m, 0, tavra::bench::budgets::serverSendingMeters());
        goals.expect (moving.getFailures() == 0, "the levels moved at the device all through the stretch");
        usbaudiosim::Control::overSocket (server.getSimulatorSocket()).execute ("unplug all");
    }
}

int main (int argc, char** argv)
{
    if (argc == 5 && juce::String (argv[1]) == "--clients")
        return runClients (juce::String (argv[2]).getIntValue(), argv[3], juce::File (argv[4]));

    const tavra::bench::Arguments arguments (argc, argv, { "samples", "idle-seconds" }, true);
    const int samples = arguments.count (1, 200, 10, 10, 100000);
    const int idleSeconds = arguments.count (2, 10, 1, 1, 600);

    const tavra::bench::CpuBurners burners (arguments.burners());
    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::ScopedConfigHome configHome;
    tavra::bench::Goals goals (arguments);

    tavra::test::SimulatedUsbAudio simulator;
    auto* handle = tavra::bench::plugSimulatedDevice (simulator, "tavra", instanceId);

    if (handle == nullptr)
        return 1;

    UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));

    // The interface on its own: how long init takes to build everything.
    {
        maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::Server, "bench" } };
        maronel::network::MessageBroadcaster broadcaster { controller };
        shared::CommandManager commands { controller.getMessageClientMap() };

        const auto times = tavra::bench::timeEachRun (arguments.pick (20, 2), [&]
        {
            shared::Device device;
            device.tree.setProperty ("name", "TAVRA", nullptr).setProperty ("key", 1, nullptr)
                       .setProperty ("version", "1.1.4", nullptr).setProperty ("minVersion", "1.1.4", nullptr);
            TeskUsbDeviceInterface tavra (handle);
            tavra.init (device, &commands, broadcaster);
            tavra.getPollingTimer().stop();
        });

        std::printf ("%-60s median %s ms over %zu builds\n", "TAVRA interface init (every model, reads included):",
                     tavra::bench::formatFigure (tavra::bench::median (times)).c_str(), times.size());
    }

    const auto serviceType = tavra::test::makeUniqueServiceType ("_tb");
    auto server = std::make_unique<tavra::test::UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
    std::vector<std::unique_ptr<tavra::test::TestClient>> clients;
    clients.push_back (std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId()));

    if (! pumpMessagesUntil ([&] { return mirroredDevice (*clients[0]).isValid(); }, 30000))
    {
        std::fprintf (stderr, "the client never received the TAVRA's tree\n");
        return 1;
    }

    {
        shared::messages::FullValueTreeMessage message;
        juce::MemoryOutputStream out (message.payload, false);
        server->server.getNodeTree().writeToStream (out);
        out.flush();

        int params = 0;
        std::function<void (const juce::ValueTree&)> count = [&] (const juce::ValueTree& t) { params += t.hasType ("param") ? 1 : 0; for (const auto& c : t) count (c); };
        count (server->server.getNodeTree());

        using tavra::bench::formatFigure;
        std::printf ("%-60s %s bytes, %s parameters (largest TCP message %s bytes)\n", "whole tree as sent to a client (104 payload):",
                     formatFigure ((double) message.payload.getSize()).c_str(), formatFigure (params).c_str(),
                     formatFigure (maronel::network::NetworkController::maximumTcpMessageSize).c_str());
    }

    // Client write -> SET CUR.
    {
        std::vector<double> times;
        const juce::String control = juce::String (instanceId) + " 15 2 0";

        for (int i = 0; i < samples; ++i)
        {
            const double dB = -20.0 - (i % 20);
            const auto expected = deviceBytes (dB);
            const auto start = nowMs();
            masterVolume (mirroredDevice (*clients[0])).setProperty ("value", dB, nullptr);

            if (! pumpMessagesUntil ([&] { return juce::String (simulator.execute ("get " + control).text).trim() == expected; }, 5000))
                break;

            times.push_back (nowMs() - start);
            waitForWindowsToClose();
        }

        printSpread ("client write -> SET CUR on the device (isolated):", times, (size_t) samples);
        serverPathGoal.judge (goals, "client write -> SET CUR, p99", percentileOf (times, 0.99, (size_t) samples),
                               burners.count(), "ms");
    }

    // Device change -> 16 clients.
    {
        while (clients.size() < 16)
            clients.push_back (std::make_unique<tavra::test::TestClient> (serviceType, tavra::test::makeUniqueNodeId()));

        pumpMessagesUntil ([&]
        {
            for (auto& client : clients)
                if (! mirroredDevice (*client).isEquivalentTo (server->server.getDevicesTree().getChildWithName ("Device")))
                    return false;
            return true;
        }, 60000);

        std::vector<const tavra::test::TestClient*> everyClient;

        for (auto& client : clients)
            everyClient.push_back (client.get());

        const auto times = timeIsolatedChanges (samples, [&] (int i)
        {
            const double dB = -40.0 - (i % 20);
            simulator.execute ("set " + juce::String (instanceId) + " 15 2 0 " + deviceBytes (dB));
            return dB;
        }, everyClient);

        printSpread ("front-panel change -> all of 16 clients (isolated):", times, (size_t) samples);
        serverPathGoal.judge (goals, "front-panel change -> 16 clients, p99", percentileOf (times, 0.99, (size_t) samples),
                                       burners.count(), "ms");
    }

    // One client's write -> the other 15 clients: through the writer's synchroniser, the server's
    // applying and its synchroniser, to the last of the others' mirrors.
    {
        std::vector<const tavra::test::TestClient*> others;

        for (size_t c = 1; c < clients.size(); ++c)
            others.push_back (clients[c].get());

        const auto times = timeIsolatedChanges (samples, [&] (int i)
        {
            const double dB = -2.0 - (i % 15);
            masterVolume (mirroredDevice (*clients[0])).setProperty ("value", dB, nullptr);
            return dB;
        }, others);

        printSpread ("client write -> the other 15 clients (isolated):", times, (size_t) samples);
        serverPathGoal.judge (goals, "client write -> the last of 15 other clients, p99", percentileOf (times, 0.99, (size_t) samples),
                               burners.count(), "ms");
    }

    clients.clear();

    server.reset();
    UacLib::ClockManager::deleteInstance();

    // Idle: the real program, its own threads read from /proc, beside the floor over the same stretch.
    std::printf ("idle %d s, the MaronelDeviceManager program with a simulated TAVRA, 8 clients (another process) receiving its moving meters,\n"
                 "beside a thread of this program waking every 5 ms (the floor):\n", idleSeconds);
    measureIdleProgram (idleSeconds, arguments.pick (2000, 500), goals);

    return goals.exitCode();
}

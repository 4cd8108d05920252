// Prints, for one simulated TAVRA behind the device server and loopback clients:
//  - the size of the whole tree as a client receives it (message 104) and the time its interface takes to build it;
//  - p50/p99 of a client's write of the master volume until the device holds it (SET CUR);
//  - p50/p99 of a front-panel change until every one of 16 clients holds it;
//  - p50/p99 of one client's write until the other 15 clients hold it;
//    each on isolated changes (the next once the last has arrived and every coalescing window has
//    closed), so that each figure is what a single change costs; goal p99 at most 10 ms each;
//  - the server's CPU over an idle period with 8 clients (another process) receiving meters, and its
//    polling ticks a second, now and with the former 5 ms timer on the message thread.
//
// It exits with 1 when a goal is missed or samples are lost. --quick: 2 builds, 10 samples, 1 s idle, no
// figure judged.
//
//   scripts/with-test-network.sh build/bin/tavra_server_bench [samples, default 200] [idle seconds, default 10] [--quick]

#include "bench/BenchMeterClients.h"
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

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <map>

#include <unistd.h>

namespace
{
    using tavra::bench::nowMs;
    using tavra::bench::percentileOf;
    using tavra::bench::printSpread;
    using tavra::test::pumpMessagesUntil;

    const std::string instanceId = "USB\\SIM\\TAVRA-BENCH";

    double cpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6
             + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    }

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

    /** The client side of the idle measurement, in a process of its own so its work is not counted. */
    int runClients (int count, const juce::String& serviceType)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        tavra::bench::ScopedQuietLog quiet;
        tavra::bench::MeterListeningClients clients (count, serviceType);
        const auto end = nowMs() + 600000;

        while (nowMs() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            clients.listenOnceEveryClientHasTheDevice();
        }

        return 0;
    }

    int countConnectedClients (maronel::network::NetworkController& controller)
    {
        int n = 0;
        controller.getNodeStateManager().forEachNode ([&n] (maronel::network::INode& node) { n += node.isConnected() ? 1 : 0; });
        return n;
    }

    /** The former polling: a 5 ms timer on the message thread reading the queue on every tick and
        calling the meter server on every second.
    */
    struct FormerPolling : public juce::Timer
    {
        FormerPolling (UacLib::UacStateSynchroniser& s, UacLib::PollingTimer::Listener& m) : synchroniser (s), meters (m) {}

        void timerCallback() override
        {
            synchroniser.poll();

            if ((++ticks & 1u) != 0)
                meters.pollingTimerCallback();
        }

        UacLib::UacStateSynchroniser& synchroniser;
        UacLib::PollingTimer::Listener& meters;
        uint32_t ticks = 0;
    };

    /** CPU seconds of each thread of this process by name (threads of one name summed). */
    std::map<juce::String, double> threadCpuSeconds()
    {
        std::map<juce::String, double> seconds;
        const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            const auto stat = task.getChildFile ("stat").loadFileAsString();
            const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (") ", false, false), " ", "");
            seconds[name] += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticksPerSecond;   // utime, stime
        }

        return seconds;
    }

    void printBusiestThreads (const std::map<juce::String, double>& before, const std::map<juce::String, double>& after, double wallSeconds)
    {
        std::vector<std::pair<double, juce::String>> busy;

        for (const auto& [name, seconds] : after)
            if (const auto used = seconds - (before.count (name) ? before.at (name) : 0.0); used > 0)
                busy.emplace_back (100.0 * used / wallSeconds, name);

        std::sort (busy.rbegin(), busy.rend());

        for (size_t i = 0; i < std::min<size_t> (busy.size(), 10); ++i)
            std::printf ("      %-24s %5.2f %%\n", busy[i].second.toRawUTF8(), busy[i].first);
    }

    /** A device server with a simulated TAVRA, measured over an idle period once 8 clients are connected
        and have had settleMs to receive their trees and start listening; prints its figures. The message
        loop blocks as the program's does, so only real work is counted.
    */
    int runIdleServer (bool formerPolling, const juce::String& serviceType, int seconds, int settleMs)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        tavra::bench::ScopedQuietLog quiet;
        tavra::bench::ScopedConfigHome configHome;

        tavra::test::SimulatedUsbAudio simulator;

        if (tavra::bench::plugSimulatedDevice (simulator, "tavra", instanceId) == nullptr)
            return 1;

        UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));

        {
            tavra::test::UsbDeviceServer server (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });

            if (! pumpMessagesUntil ([&] { return countConnectedClients (server.controller) >= 8; }, 60000))
            {
                std::printf ("  the clients did not connect\n");
                return 1;
            }

            tavra::test::pumpMessagesFor (settleMs);

            auto* tavra = dynamic_cast<TeskUsbDeviceInterface*> (server.devices.getInterface (server.server.getDevicesTree().getChildWithName ("Device")["uid"].toString()));

            if (tavra == nullptr)
                return 1;

            auto& timer = tavra->getPollingTimer();
            UacLib::UacStateSynchroniser queue (*tavra->getAudioDevice().findExtensionUnitsByCode (0).front(), TeskUsbDeviceInterface::changeQueueSelector);
            FormerPolling former (queue, *dynamic_cast<UacMeterServer*> (tavra->getMeterServer()));

            if (formerPolling)
            {
                timer.stop();
                former.startTimer (UacLib::PollingTimer::intervalMs);
            }

            auto ticks = [&] { return formerPolling ? former.ticks : timer.getThreadTickCount(); };
            const auto ticksBefore = ticks();
            const auto wakesBefore = timer.getWakeCount();
            const auto threadsBefore = threadCpuSeconds();
            const auto cpuBefore = cpuSeconds();
            const auto wallBefore = nowMs();

            tavra::bench::runMessageLoopWhile ([seconds] { std::this_thread::sleep_for (std::chrono::seconds (seconds)); });

            const auto wall = (nowMs() - wallBefore) / 1000.0;
            const auto cpu = cpuSeconds() - cpuBefore;
            const auto threadsAfter = threadCpuSeconds();
            former.stopTimer();

            if (formerPolling)
                std::printf ("  former (5 ms timer on the message thread):  %5.2f %% of one core, %5.1f ticks a second\n",
                             100.0 * cpu / wall, (ticks() - ticksBefore) / wall);
            else
                std::printf ("  now (polling thread, wakes when due):       %5.2f %% of one core, %5.1f ticks a second, %.1f message-thread wakes a second\n",
                             100.0 * cpu / wall, (ticks() - ticksBefore) / wall, (timer.getWakeCount() - wakesBefore) / wall);

            std::printf ("    busiest threads:\n");
            printBusiestThreads (threadsBefore, threadsAfter, wall);
            std::fflush (stdout);
        }

        UacLib::ClockManager::deleteInstance();
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "--clients")
        return runClients (juce::String (argv[2]).getIntValue(), argv[3]);

    if (argc == 6 && juce::String (argv[1]) == "--idle-server")
        return runIdleServer (juce::String (argv[2]) == "former", argv[3], juce::jlimit (1, 600, juce::String (argv[4]).getIntValue()),
                              juce::jlimit (0, 60000, juce::String (argv[5]).getIntValue()));

    const tavra::bench::Arguments arguments (argc, argv);
    const int samples = arguments.count (1, 200, 10, 10, 100000);
    const int idleSeconds = arguments.count (2, 10, 1, 1, 600);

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

        std::printf ("%-60s median %.1f ms over %zu builds\n", "TAVRA interface init (every model, reads included):", tavra::bench::median (times), times.size());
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

        std::printf ("%-60s %zu bytes, %d parameters (largest TCP message %d bytes)\n", "whole tree as sent to a client (104 payload):",
                     message.payload.getSize(), params, maronel::network::NetworkController::maximumTcpMessageSize);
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
        goals.atMost ("client write -> SET CUR, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");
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
        goals.atMost ("front-panel change -> 16 clients, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");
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
        goals.atMost ("client write -> the last of 15 other clients, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");
    }

    clients.clear();

    server.reset();
    UacLib::ClockManager::deleteInstance();

    // Idle: the server in a process of its own, running its message loop as the program does (blocking
    // until something arrives), with 8 clients in another process receiving meters.
    std::printf ("idle %d s, TAVRA plugged, 8 clients receiving meters:\n", idleSeconds);

    for (const auto* mode : { "former", "now" })
    {
        const auto idleServiceType = tavra::test::makeUniqueServiceType ("_ti");
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        juce::ChildProcess clientProcess, serverProcess;

        if (! serverProcess.start (juce::StringArray { self, "--idle-server", mode, idleServiceType, juce::String (idleSeconds),
                                                       juce::String (arguments.pick (2000, 500)) })
             || ! clientProcess.start (juce::StringArray { self, "--clients", "8", idleServiceType }))
        {
            std::fprintf (stderr, "cannot start the idle processes\n");
            return 1;
        }

        std::printf ("%s", serverProcess.readAllProcessOutput().toRawUTF8());
        goals.expect (serverProcess.getExitCode() == 0, "the idle server measured its figures");
        clientProcess.kill();
    }

    return goals.exitCode();
}

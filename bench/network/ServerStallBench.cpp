// Prints how the device server's network side copes with clients that stop reading:
//   - the message thread's worst lateness: the longest a message posted to it every 5 ms waited;
//   - the worst (and median) change latency seen by a client that keeps reading: from the change of
//     the server's tree to that client's mirror holding it;
// while ten announced clients read nothing and a 1 MB device tree changes at 2 MB/s (20 values of
// 1000 characters every 10 ms). Goals: at most 20 ms and 60 ms; it exits with 1 when one is missed or a
// client could not connect. --quick: 1 s of changes, no figure judged.
//
//   server_stall_bench [seconds, default 10] [--quick]
//
// Opens TCP and UDP sockets on the loopback only; run it inside scripts/with-test-network.sh.

#include "bench/BenchNetworkClient.h"
#include "device_server/app/NetworkDeviceServer.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/ValueTreeMessage.h"
#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"

#include "TavraBuildSettings.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace maronel::network;
using tavra::bench::connectAndAnnounce;
using tavra::bench::nowMs;
using tavra::bench::percentile;
using tavra::bench::ReadingClient;

namespace
{
    constexpr int numSilentClients = 10;
    constexpr int numParameters = 1000;
    constexpr int valueLength = 1000;
    constexpr int changesPerTick = 20;
    constexpr int tickMs = 10;
    constexpr int probeIntervalMs = 5;

    /** Posts a message to the message thread every few milliseconds and keeps how long each waited. */
    class LatenessProbe : private juce::HighResolutionTimer
    {
    public:
        LatenessProbe()             { startTimer (probeIntervalMs); }
        ~LatenessProbe() override   { stopTimer(); }

        double takeWorst()          { return worst.exchange (0.0); }

    private:
        void hiResTimerCallback() override
        {
            juce::MessageManager::callAsync ([this, posted = nowMs(), flag = alive]
            {
                if (! *flag)
                    return;

                const auto waited = nowMs() - posted;
                auto current = worst.load();

                while (waited > current && ! worst.compare_exchange_weak (current, waited)) {}
            });
        }

        std::atomic<double> worst { 0.0 };
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    public:
        void stop() { stopTimer(); *alive = false; }
    };

    void pumpFor (double milliseconds)
    {
        const auto end = nowMs() + milliseconds;

        while (nowMs() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** The server's log lines would bury the figures. */
    struct QuietLogger : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
}

int main (int argc, char* argv[])
{
    const tavra::bench::Arguments arguments (argc, argv, { "seconds" });
    const int seconds = arguments.count (1, 10, 1);
    tavra::bench::Goals goals (arguments);

    juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    NetworkControllerConfig config;
    config.serviceType = "_b" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).substring (0, 12) + "._tcp";
    config.dnsSdRetryIntervalMs = 60000;

    NetworkController controller (config, { 0x5e4e4, NodeType::Server, "bench server" });
    NetworkDeviceServer server (controller);
    controller.start();

    juce::ValueTree device ("Device");
    device.setProperty ("name", "TAVRA", nullptr).setProperty ("key", 0, nullptr).setProperty ("stamp", 0.0, nullptr);

    for (int i = 0; i < numParameters; ++i)
        device.appendChild (juce::ValueTree ("param", { { "name", "p" + juce::String (i) },
                                                        { "value", juce::String::repeatedString ("a", valueLength) } }), nullptr);

    server.getDevicesTree().appendChild (device, nullptr);

    std::vector<std::unique_ptr<juce::StreamingSocket>> silent;

    for (int i = 0; i < numSilentClients; ++i)
        if (auto socket = connectAndAnnounce (controller.getTcpPort(), 1000 + i))
            silent.push_back (std::move (socket));

    ReadingClient reading (connectAndAnnounce (controller.getTcpPort(), 999));

    const auto deadline = nowMs() + 5000;

    while (! reading.hasTree() && nowMs() < deadline)
        pumpFor (10);

    if (! reading.hasTree())
    {
        std::printf ("the reading client got no tree\n");
        return 1;
    }

    using tavra::bench::formatFigure;
    std::printf ("%d clients that read nothing, one that reads; a %s KB tree changing at %s KB/s for %d s\n",
                 (int) silent.size(), formatFigure (numParameters * valueLength / 1000).c_str(),
                 formatFigure (changesPerTick * valueLength * (1000 / tickMs) / 1000).c_str(), seconds);

    reading.takeLatencies();
    LatenessProbe probe;
    pumpFor (50);
    probe.takeWorst();

    const auto start = nowMs();
    int tick = 0;
    double worstTick = 0.0;

    while (nowMs() - start < seconds * 1000.0)
    {
        const auto tickStart = nowMs();
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('b' + tick % 20));

        for (int i = 0; i < changesPerTick; ++i)
            device.getChild ((tick * changesPerTick + i) % numParameters)
                  .setProperty ("value", juce::String::repeatedString (letter, valueLength), nullptr);

        device.setProperty ("stamp", nowMs(), nullptr);
        worstTick = juce::jmax (worstTick, nowMs() - tickStart);
        ++tick;

        pumpFor (juce::jmax (0.0, start + tick * (double) tickMs - nowMs()));
    }

    pumpFor (200);
    probe.stop();

    const auto latencies = reading.takeLatencies();
    const auto worstLateness = probe.takeWorst();
    std::printf ("message thread, worst lateness:      %7s ms\n", formatFigure (worstLateness).c_str());
    std::printf ("longest change round on it:          %7s ms\n", formatFigure (worstTick).c_str());

    if (! latencies.empty())
    {
        std::printf ("reading client, worst change latency: %6s ms\n", formatFigure (percentile (latencies, 1.0)).c_str());
        std::printf ("reading client, median change latency:%6s ms over %s changes\n", formatFigure (percentile (latencies, 0.5)).c_str(),
                     formatFigure ((double) latencies.size()).c_str());
    }

    std::printf ("connections left open:               %d of %d\n", controller.getConnectionCount(), numSilentClients + 1);

    goals.expectSamples (silent.size(), (size_t) numSilentClients, "clients that read nothing, connected");
    goals.expect (! latencies.empty(), "the reading client saw the changes");
    goals.atMost ("message thread, worst lateness", worstLateness, 20.0, "ms");
    goals.atMost ("reading client, worst change latency", percentile (latencies, 1.0), 60.0, "ms");

    silent.clear();
    controller.stop();
    juce::Logger::setCurrentLogger (nullptr);
    return goals.exitCode();
}

// Prints each figure beside the same figure for JUCE's own juce::ValueTreeSynchroniser, with the
// ratio (ours / JUCE's), as p50 and p99 of repeated runs:
//   - bytes and time to mirror a whole tree of 5000 parameters (our full-tree message vs JUCE's
//     full-sync change);
//   - one change of every parameter's value: records made while the tree changes, the flush, and
//     the mirror's apply, on both sides;
//   - the cost of one change against the tree's size (1k, 5k, 20k, 50k parameters), for the first
//     and the last parameter, and of changing every parameter once;
//   - the latency of isolated property changes from a client's write to the server's tree (each once
//     the last has arrived and its window has closed), over TCP on the loopback between two network
//     controllers in this process; goal p99 at most 10 ms;
//   - how long 16 clients that connect to the device server at once wait for the whole tree;
//   - a slider dragged at 1 kHz with nine other values beside it (10 000 changes a second) to those
//     clients; goal at most 20 blocks a second to each, every mirror equal to the tree afterwards;
//   - the processor share and wake-ups of the server and its clients while nothing changes.
// Every mirror is compared with its original. It exits with 1 when a mirror differs, a goal is missed
// or samples are lost. --quick: a few runs of each part, only the 1k tree for the cost against size, 5
// latency samples, a 1 s drag and 1 s of rest; no figure judged.
//
//   sync_bench [latency samples, default 100] [--quick]
//
// Opens TCP and UDP sockets on the loopback only; run it inside scripts/with-test-network.sh.

#include "bench/BenchNetworkClient.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTreeServer.h"
#include "device_server/app/NetworkDeviceServer.h"
#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/sync/ServerNodeWithDevices.h"
#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "shared/network/messages/ValueTreeMessage.h"
#include "tests/support/network/TestNetwork.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace maronel::network;
using shared::ThrottledValueTreeSynchroniser;

namespace
{
    constexpr int numParameters = 5000;

    using tavra::bench::formatFigure;
    using tavra::bench::nowMs;
    using tavra::bench::printComparison;
    using tavra::test::pumpMessagesUntil;
    using tavra::bench::spreadOf;
    using tavra::bench::Goals;

    /** How much each part measures. */
    struct Counts
    {
        explicit Counts (const tavra::bench::Arguments& arguments)
            : samples (arguments.count (1, 100, 5)),
              wholeTreeRuns (arguments.pick (21, 3)),
              changeRuns (arguments.pick (11, 3)),
              sizeRuns (arguments.pick (3, 1)),
              callBatches (arguments.pick (40, 4)),
              callsPerBatch (arguments.pick (50, 10)),
              dragSeconds (arguments.pick (2, 1)),
              restSeconds (arguments.pick (5, 1)),
              sizes (arguments.isQuick() ? std::vector<int> { 1000 } : std::vector<int> { 1000, 5000, 20000, 50000 })
        {
        }

        int samples, wholeTreeRuns, changeRuns, sizeRuns, callBatches, callsPerBatch, dragSeconds, restSeconds;
        std::vector<int> sizes;
    };

    juce::ValueTree makeServerTree (juce::int64 uid, int parameters = numParameters)
    {
        juce::ValueTree node ("Node"), devices ("Devices"), device ("Device"), state ("State");
        node.setProperty ("version", "1.3.5", nullptr).setProperty ("uid", uid, nullptr);
        device.setProperty ("name", "TAVRA", nullptr).setProperty ("pid", 14, nullptr).setProperty ("key", 0, nullptr);

        for (int i = 0; i < parameters; ++i)
        {
            juce::ValueTree param ("param");
            param.setProperty ("name", "param" + juce::String (i), nullptr)
                 .setProperty ("value", (double) i * 0.5, nullptr)
                 .setProperty ("key", i % 40, nullptr)
                 .setProperty ("editable", true, nullptr);
            state.appendChild (param, nullptr);
        }

        device.appendChild (state, nullptr);
        devices.appendChild (device, nullptr);
        node.appendChild (devices, nullptr);
        return node;
    }

    juce::ValueTree stateOf (const juce::ValueTree& node)
    {
        return node.getChildWithName ("Devices").getChild (0).getChildWithName ("State");
    }

    struct JuceRecords : juce::ValueTreeSynchroniser
    {
        using juce::ValueTreeSynchroniser::ValueTreeSynchroniser;
        std::function<void (const void*, size_t)> onChange;

        void stateChanged (const void* data, size_t size) override
        {
            if (onChange)
                onChange (data, size);
        }
    };

    //==============================================================================
    void fullTree (const Counts& counts, Goals& checks)
    {
        const auto tree = makeServerTree (1);
        const int runs = counts.wholeTreeRuns;

        size_t ourBytes = 0;
        std::vector<double> ours;

        for (int run = 0; run < runs; ++run)
        {
            const auto start = nowMs();
            juce::MemoryOutputStream out;
            tree.writeToStream (out);
            BoundedValueTreeReader reader (out.getData(), out.getDataSize());
            auto mirror = reader.readTree();
            ours.push_back (nowMs() - start);
            ourBytes = out.getDataSize();
            checks.expect (mirror.isEquivalentTo (tree), "our whole-tree mirror equals the tree");
        }

        size_t juceBytes = 0;
        std::vector<double> juce;
        auto source = tree.createCopy();
        JuceRecords juceSync (source);

        for (int run = 0; run < runs; ++run)
        {
            juce::ValueTree mirror;
            juceSync.onChange = [&] (const void* data, size_t size)
            {
                juceBytes = size;
                juce::ValueTreeSynchroniser::applyChange (mirror, data, size, nullptr);
            };

            const auto start = nowMs();
            juceSync.sendFullSyncCallback();
            juce.push_back (nowMs() - start);
            checks.expect (mirror.isEquivalentTo (tree), "JUCE's whole-tree mirror equals the tree");
        }

        std::printf ("Whole tree of %s parameters, write + read (%d runs): ours %s bytes, JUCE %s bytes\n",
                     formatFigure (numParameters).c_str(), runs, formatFigure ((double) ourBytes).c_str(), formatFigure ((double) juceBytes).c_str());
        printComparison ("write + read", spreadOf (ours), spreadOf (juce), "ms");
    }

    //==============================================================================
    struct ChangeTimes
    {
        std::vector<double> record, flush, apply, total;

        void add (double r, double f, double a)
        {
            record.push_back (r);
            flush.push_back (f);
            apply.push_back (a);
            total.push_back (r + f + a);
        }
    };

    /** Every parameter changed once, with our synchroniser listening; returns the block's size. */
    size_t changeEveryParameterOurs (juce::ValueTree tree, double newBase, ChangeTimes& times, Goals& checks)
    {
        auto mirror = tree.createCopy();
        auto state = stateOf (tree);
        juce::MemoryBlock block;

        ThrottledValueTreeSynchroniser ours (tree, [&] (const void* data, size_t size) { block.append (data, size); },
                                             ThrottledValueTreeSynchroniser::allChanges);

        const auto recordStart = nowMs();

        for (int i = 0; i < state.getNumChildren(); ++i)
            state.getChild (i).setProperty ("value", newBase - i, nullptr);

        const auto flushStart = nowMs();
        ours.flush();
        const auto applyStart = nowMs();
        const bool applied = shared::applyValueTreeChanges (mirror, block.getData(), block.getSize());
        const auto end = nowMs();

        times.add (flushStart - recordStart, applyStart - flushStart, end - applyStart);
        checks.expect (applied && mirror.isEquivalentTo (tree), "our mirror equals the tree after every parameter changed");
        return block.getSize();
    }

    /** The same with JUCE's synchroniser, whose records are collected as they come and applied after. */
    size_t changeEveryParameterJuce (juce::ValueTree tree, double newBase, ChangeTimes& times, Goals& checks)
    {
        auto mirror = tree.createCopy();
        auto state = stateOf (tree);
        std::vector<juce::MemoryBlock> records;
        records.reserve ((size_t) state.getNumChildren());

        JuceRecords juceSync (tree);
        juceSync.onChange = [&] (const void* data, size_t size) { records.emplace_back (data, size); };

        const auto recordStart = nowMs();

        for (int i = 0; i < state.getNumChildren(); ++i)
            state.getChild (i).setProperty ("value", newBase - i, nullptr);

        const auto applyStart = nowMs();

        for (const auto& record : records)
            juce::ValueTreeSynchroniser::applyChange (mirror, record.getData(), record.getSize(), nullptr);

        const auto end = nowMs();

        times.add (applyStart - recordStart, 0.0, end - applyStart);
        checks.expect (mirror.isEquivalentTo (tree), "JUCE's mirror equals the tree after every parameter changed");

        size_t bytes = 0;

        for (const auto& record : records)
            bytes += record.getSize();

        return bytes;
    }

    void everyParameterChanged (const Counts& counts, Goals& checks)
    {
        const int runs = counts.changeRuns;
        ChangeTimes ours, juce;
        size_t ourBytes = 0, juceBytes = 0;
        auto ourTree = makeServerTree (1);
        auto juceTree = makeServerTree (1);

        for (int run = 0; run < runs; ++run)
        {
            ourBytes = changeEveryParameterOurs (ourTree, -1.0 - run * numParameters, ours, checks);
            juceBytes = changeEveryParameterJuce (juceTree, -1.0 - run * numParameters, juce, checks);
        }

        std::printf ("One change of every parameter's value (%s parameters, %d runs): ours %s bytes in one block, JUCE %s bytes in %s records\n",
                     formatFigure (numParameters).c_str(), runs, formatFigure ((double) ourBytes).c_str(), formatFigure ((double) juceBytes).c_str(),
                     formatFigure (numParameters).c_str());
        printComparison ("records made while changing", spreadOf (ours.record), spreadOf (juce.record), "ms");
        std::printf ("  %-34s ours p50 %9s p99 %9s ms | (JUCE sends each record at once)\n", "flush", formatFigure (spreadOf (ours.flush).p50).c_str(),
                     formatFigure (spreadOf (ours.flush).p99).c_str());
        printComparison ("mirror applies", spreadOf (ours.apply), spreadOf (juce.apply), "ms");
        printComparison ("whole path", spreadOf (ours.total), spreadOf (juce.total), "ms");
    }

    //==============================================================================
    /** Microseconds per change of one parameter, with whichever synchroniser listens to its tree. */
    tavra::bench::Spread oneChangeCost (juce::ValueTree param, const Counts& counts)
    {
        double value = 0.0;
        return tavra::bench::timePerCall (counts.callBatches, counts.callsPerBatch, 1000.0, [&] { param.setProperty ("value", value += 1.0, nullptr); });
    }

    void costAgainstTreeSize (const Counts& counts, Goals& checks)
    {
        std::printf ("Cost of a change against the tree's size (us per change of the first / last parameter, %d x %d changes;\n"
                     "every parameter once in ms, %d runs):\n", counts.callBatches, counts.callsPerBatch, counts.sizeRuns);

        for (const int size : counts.sizes)
        {
            auto ourTree = makeServerTree (1, size);
            auto juceTree = makeServerTree (1, size);
            tavra::bench::Spread ourFirst, ourLast, juceFirst, juceLast;
            ChangeTimes ourAll, juceAll;

            {
                juce::MemoryBlock sink;
                ThrottledValueTreeSynchroniser ours (ourTree, [&] (const void*, size_t size) { sink.setSize (size); },
                                                     ThrottledValueTreeSynchroniser::allChanges);
                ourFirst = oneChangeCost (stateOf (ourTree).getChild (0), counts);
                ourLast = oneChangeCost (stateOf (ourTree).getChild (size - 1), counts);
            }

            {
                size_t bytes = 0;
                JuceRecords juceSync (juceTree);
                juceSync.onChange = [&] (const void*, size_t size) { bytes += size; };
                juceFirst = oneChangeCost (stateOf (juceTree).getChild (0), counts);
                juceLast = oneChangeCost (stateOf (juceTree).getChild (size - 1), counts);
            }

            for (int run = 0; run < counts.sizeRuns; ++run)
            {
                changeEveryParameterOurs (ourTree, 1.0e6 * (run + 1), ourAll, checks);
                changeEveryParameterJuce (juceTree, 1.0e6 * (run + 1), juceAll, checks);
            }

            std::printf (" %6s parameters:\n", formatFigure (size).c_str());
            printComparison ("one change, first parameter", ourFirst, juceFirst, "us");
            printComparison ("one change, last parameter", ourLast, juceLast, "us");
            std::printf ("  %-34s ours %6s the first | JUCE %6s the first\n", "last / first",
                         formatFigure (ourFirst.p50 > 0 ? ourLast.p50 / ourFirst.p50 : 0.0, "x").c_str(),
                         formatFigure (juceFirst.p50 > 0 ? juceLast.p50 / juceFirst.p50 : 0.0, "x").c_str());
            printComparison ("every parameter once (records)", spreadOf (ourAll.record), spreadOf (juceAll.record), "ms");
            printComparison ("every parameter once (whole path)", spreadOf (ourAll.total), spreadOf (juceAll.total), "ms");
        }
    }

    //==============================================================================
    /** A server tree and its controller; clients' 105 blocks are applied in property-only mode and
        JUCE's changes (carried as 103) with juce::ValueTreeSynchroniser::applyChange.
    */
    struct BenchServer : BenchTreeServer
    {
        explicit BenchServer (const NetworkControllerConfig& config)
            : BenchTreeServer (config, makeServerTree (4242))
        {
            controller.getMessageClientMap().addHandler<shared::messages::ValueTreeMessage<103>> ([this] (const auto& m)
            {
                juce::ValueTreeSynchroniser::applyChange (juceTree, m.payload.getData(), m.payload.getSize(), nullptr);
            });
        }

        juce::ValueTree juceTree = tree.createCopy();
    };

    void latency (int samples, Goals& checks)
    {
        NetworkControllerConfig config;
        config.serviceType = tavra::test::makeUniqueServiceType ("_tbench");
        config.dnsSdRetryIntervalMs = 60000;

        BenchServer server (config);
        NetworkController client (config, { 4343, NodeType::ControlClient, "bench client" });
        client.start();

        auto* node = client.getNodeStateManager().createAndAddNode ({ juce::IPAddress::local(), (juce::uint16) server.controller.getTcpPort() },
                                                                     4242, NodeType::Server, "bench server");
        shared::ServerNodeWithDevices mirror (*node, client);
        node->connect();

        if (! pumpMessagesUntil ([&] { return stateOf (mirror.getNodeTree()).getNumChildren() == numParameters; }, 30000))
        {
            checks.expect (false, "the latency's client received the server's tree");
            return;
        }

        // JUCE's synchroniser on a second copy of the client's tree, sending each change at once.
        auto juceClientTree = mirror.getNodeTree().createCopy();
        JuceRecords juceSync (juceClientTree);
        const auto connectionId = node->getConnectionId();
        juceSync.onChange = [&] (const void* data, size_t size)
        {
            shared::messages::ValueTreeMessage<103> message;
            message.payload.replaceAll (data, size);
            client.sendMessage (message, TransportMode::TcpToConnection, connectionId);
        };

        auto measure = [&] (juce::ValueTree clientTree, juce::ValueTree& serverTree)
        {
            std::vector<double> times;
            auto random = juce::Random (17);

            for (int i = 0; i < samples; ++i)
            {
                const auto index = random.nextInt (numParameters);
                const auto value = 1000.0 + i;
                const auto start = nowMs();
                stateOf (clientTree).getChild (index).setProperty ("value", value, nullptr);

                if (! pumpMessagesUntil ([&] { return (double) stateOf (serverTree).getChild (index)["value"] == value; }, 5000))
                {
                    checks.expect (false, "a client's write reaches the server's tree");
                    break;
                }

                times.push_back (nowMs() - start);

                // Each write on its own: the window it opened closes before the next, so the figure is
                // what a single change costs (a burst is measured apart).
                tavra::test::pumpMessagesFor (shared::ThrottledValueTreeSynchroniser::flushIntervalMs + 20);
            }

            return times;
        };

        const auto ours = measure (mirror.getNodeTree(), server.tree);
        const auto juce = measure (juceClientTree, server.juceTree);

        checks.expect (mirror.getNodeTree().isEquivalentTo (server.tree), "the server's tree equals the client's after our writes");
        checks.expect (juceClientTree.isEquivalentTo (server.juceTree), "the server's tree equals the client's after JUCE's writes");

        std::printf ("Isolated client writes to the server tree over loopback TCP (%s samples; ours sends a change made with no window open at once):\n",
                     formatFigure (samples).c_str());

        if (! ours.empty() && ! juce.empty())
            printComparison ("write to server tree", spreadOf (ours), spreadOf (juce), "ms");

        checks.expectSamples (juce.size(), (size_t) samples, "JUCE's writes that reached the server");
        checks.atMost ("isolated client write -> server tree, p99", tavra::bench::percentileOf (ours, 0.99, (size_t) samples), 10.0, "ms");

        client.stop();
    }

    //==============================================================================
    /** A slider dragged at 1 kHz on the server's tree, with nine other values changing beside it at
        each step (10 000 changes a second) for the seconds given: each client gets at most 20 blocks a second after
        the change that went out at once, and every mirror ends equal to the tree.
    */
    void burst (NetworkDeviceServer& server, const std::vector<std::unique_ptr<tavra::bench::ReadingClient>>& clients, int seconds, Goals& checks)
    {
        constexpr int changesPerStep = 10;
        auto state = stateOf (server.getNodeTree());

        // Made once: an identifier made from text takes JUCE's string-pool lock, which the reading
        // clients of this process hold all the time while they apply what they receive.
        const juce::Identifier value ("value");
        std::vector<int> blocksBefore;

        for (auto& client : clients)
        {
            blocksBefore.push_back (client->getNumChangeBlocks());
            client->keepBlocks();
        }

        const auto start = nowMs();
        int steps = 0;

        // One step a millisecond: the steps that fell due while the loop ran are made in a row.
        while (nowMs() - start < seconds * 1000.0)
        {
            for (const auto due = (int) (nowMs() - start); steps < due; ++steps)
                for (int i = 0; i < changesPerStep; ++i)
                    state.getChild ((steps * changesPerStep + i) % numParameters).setProperty (value, 2000.0 + steps, nullptr);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        const auto dragMs = nowMs() - start;

        // Every block has arrived once the last window has closed and the counts stand still.
        auto totalBlocks = [&] { int n = 0; for (auto& c : clients) n += c->getNumChangeBlocks(); return n; };
        auto blocksSeen = -1;

        pumpMessagesUntil ([&]
        {
            tavra::test::pumpMessagesFor (2 * shared::ThrottledValueTreeSynchroniser::flushIntervalMs);
            return std::exchange (blocksSeen, totalBlocks()) == blocksSeen;
        }, 10000);

        for (auto& client : clients)
            client->applyKeptBlocks();

        // A loaded machine can hold a last block back longer than the counts stood still: it is applied as
        // it comes, and waited for.
        const auto allEqual = pumpMessagesUntil ([&]
        {
            return std::all_of (clients.begin(), clients.end(), [&] (auto& c) { return c->getMirrorCopy().isEquivalentTo (server.getNodeTree()); });
        }, 10000);

        // After the change that went out at once, the windows' flushes: the last ends a window after the drag.
        const auto windowsMs = dragMs + shared::ThrottledValueTreeSynchroniser::flushIntervalMs;
        double mostBlocksPerSecond = 0.0;

        for (size_t i = 0; i < clients.size(); ++i)
            mostBlocksPerSecond = std::max (mostBlocksPerSecond, (clients[i]->getNumChangeBlocks() - blocksBefore[i] - 1) * 1000.0 / windowsMs);

        std::printf ("A slider dragged at %s Hz with %d changes a step (%s changes/s) for %d s, %d clients:\n",
                     formatFigure (steps * 1000.0 / dragMs).c_str(), changesPerStep, formatFigure (steps * changesPerStep * 1000.0 / dragMs).c_str(),
                     seconds, (int) clients.size());
        std::printf ("  %-34s %6s blocks/s per client (after the one sent at once)\n", "most blocks", formatFigure (mostBlocksPerSecond).c_str());
        checks.atMost ("blocks a second to a client during a 1 kHz drag", mostBlocksPerSecond, 20.0, "blocks/s");
        checks.expect (allEqual, "every client's mirror equals the tree after the drag");
    }

    //==============================================================================
    /** The device server with the 5000-parameter tree, and clients made of plain sockets that each
        read on a thread of their own (so that the figures are the server's): how long clients that
        all connect at once wait for the whole tree, and what the server costs while nothing changes.
    */
    void manyClients (const Counts& counts, Goals& checks)
    {
        constexpr int numClients = 16;
        constexpr juce::int64 serverId = 5151;

        NetworkControllerConfig config;
        config.serviceType = tavra::test::makeUniqueServiceType ("_tbench");
        config.dnsSdRetryIntervalMs = 60000;

        NetworkController controller (config, { serverId, NodeType::Server, "MDM (bench)" });
        NetworkDeviceServer server (controller);
        controller.start();

        auto benchDevices = makeServerTree (serverId).getChildWithName ("Devices");
        auto device = benchDevices.getChild (0);
        benchDevices.removeChild (device, nullptr);
        server.getDevicesTree().appendChild (device, nullptr);

        std::vector<std::unique_ptr<tavra::bench::ReadingClient>> clients;
        const auto start = nowMs();

        for (int i = 0; i < numClients; ++i)
            if (auto socket = tavra::bench::connectAndAnnounce (controller.getTcpPort(), 6000 + i))
                clients.push_back (std::make_unique<tavra::bench::ReadingClient> (std::move (socket)));

        const auto allLoaded = pumpMessagesUntil ([&]
        {
            return std::all_of (clients.begin(), clients.end(), [] (auto& c) { return c->hasTree(); });
        }, 30000);

        checks.expect (clients.size() == (size_t) numClients && allLoaded, "every client that connected got the whole tree");

        // A client without the tree has no arrival time (0): counting it made the wait negative. Such a
        // client is a lost sample; the others are timed from before the first connect.
        std::vector<double> waits;

        for (auto& client : clients)
        {
            if (! client->hasTree())
                continue;

            waits.push_back (client->getTreeArrivalMs() - start);
            checks.expect (client->getMirrorCopy().isEquivalentTo (server.getNodeTree()), "every client's mirror equals the server's tree");
        }

        checks.expectSamples (waits.size(), (size_t) numClients, "clients that got the whole tree");
        checks.expect (std::all_of (waits.begin(), waits.end(), [] (double w) { return w >= 0.0; }), "no client got its tree before it connected");

        const auto oneWrite = spreadOf (tavra::bench::timeEachRun (counts.wholeTreeRuns, [&]
        {
            juce::MemoryOutputStream out;
            server.getNodeTree().writeToStream (out);
        }));

        std::printf ("%d clients connecting at once to the device server with %s parameters, from the first connect to the last byte of each whole tree:\n",
                     numClients, formatFigure (numParameters).c_str());
        if (! waits.empty())
            std::printf ("  %-34s p50 %9s p99 %9s ms  (writing the tree once: p50 %s ms)\n", "waited for the whole tree",
                         formatFigure (tavra::bench::percentile (waits, 0.5)).c_str(), formatFigure (tavra::bench::percentile (waits, 0.99)).c_str(),
                         formatFigure (oneWrite.p50).c_str());

        burst (server, clients, counts.dragSeconds, checks);

        // The undisturbed loop wakes only for what is posted to it, and the clients sleep in their reads,
        // so what remains is the server's own.
        tavra::bench::LoadMeter::Load idle;
        tavra::bench::runMessageLoopWhile ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            const tavra::bench::LoadMeter meter;
            std::this_thread::sleep_for (std::chrono::seconds (counts.restSeconds));
            idle = meter.read();
        });

        std::printf ("The device server with %d clients connected while nothing changes (%d s):\n", numClients, counts.restSeconds);
        std::printf ("  %-34s %8s of a core  %7s wake-ups/s\n", "whole process", formatFigure (idle.percentOfCore, "%").c_str(),
                     formatFigure (idle.wakeupsPerSecond).c_str());

        clients.clear();
        controller.stop();
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "latency-samples" });
    const Counts counts (arguments);
    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    Goals checks (arguments);

    fullTree (counts, checks);
    everyParameterChanged (counts, checks);
    costAgainstTreeSize (counts, checks);
    latency (counts.samples, checks);
    manyClients (counts, checks);
    return checks.exitCode();
}

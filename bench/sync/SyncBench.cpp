// Prints, for a device tree of 5000 parameter nodes, each figure beside the same figure for JUCE's
// own juce::ValueTreeSynchroniser:
//   - bytes and time to mirror the whole tree (our full-tree message vs JUCE's full-sync change);
//   - bytes and time to carry one change of every parameter's value;
//   - the latency of one property change from a client's write to the server's tree, over TCP on
//     the loopback between two network controllers in this process (median of many).
//
//   sync_bench [latency samples, default 100]
//
// Opens TCP and UDP sockets on the loopback only; run it inside scripts/with-test-network.sh.

#include "bench/BenchSupport.h"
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
#include <vector>

using namespace maronel::network;
using shared::ThrottledValueTreeSynchroniser;

namespace
{
    constexpr int numParameters = 5000;

    using tavra::bench::median;
    using tavra::bench::nowMs;
    using tavra::bench::pumpMessagesUntil;

    template <typename Function>
    double medianMs (int runs, Function&& function)
    {
        return median (tavra::bench::timeEachRun (runs, function));
    }

    juce::ValueTree makeServerTree (juce::int64 uid)
    {
        juce::ValueTree node ("Node"), devices ("Devices"), device ("Device"), state ("State");
        node.setProperty ("version", "1.3.5", nullptr).setProperty ("uid", uid, nullptr);
        device.setProperty ("name", "TAVRA", nullptr).setProperty ("pid", 14, nullptr).setProperty ("key", 0, nullptr);

        for (int i = 0; i < numParameters; ++i)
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
    void fullTree()
    {
        const auto tree = makeServerTree (1);
        const int runs = 20;

        size_t ourBytes = 0;
        const auto ourMs = medianMs (runs, [&]
        {
            juce::MemoryOutputStream out;
            tree.writeToStream (out);
            ourBytes = out.getDataSize();
            BoundedValueTreeReader reader (out.getData(), out.getDataSize());
            auto mirror = reader.readTree();
            jassert (mirror.isEquivalentTo (tree));
        });

        size_t juceBytes = 0;
        auto source = tree.createCopy();
        JuceRecords juceSync (source);
        const auto juceMs = medianMs (runs, [&]
        {
            juce::ValueTree mirror;
            juceSync.onChange = [&] (const void* data, size_t size)
            {
                juceBytes = size;
                juce::ValueTreeSynchroniser::applyChange (mirror, data, size, nullptr);
            };
            juceSync.sendFullSyncCallback();
            jassert (mirror.isEquivalentTo (tree));
        });

        std::printf ("Whole tree of %d parameters, write + read (median of %d):\n", numParameters, runs);
        std::printf ("  ours (104, bounded reader)        %9zu bytes  %8.2f ms\n", ourBytes, ourMs);
        std::printf ("  JUCE ValueTreeSynchroniser        %9zu bytes  %8.2f ms\n", juceBytes, juceMs);
    }

    //==============================================================================
    void everyParameterChanged()
    {
        auto tree = makeServerTree (1);
        auto ourMirror = tree.createCopy();
        auto juceMirror = tree.createCopy();
        auto state = stateOf (tree);

        juce::MemoryBlock ourBlock;
        ThrottledValueTreeSynchroniser ours (tree, [&] (const void* data, size_t size) { ourBlock.append (data, size); },
                                             ThrottledValueTreeSynchroniser::allChanges);

        size_t juceBytes = 0;
        int juceRecords = 0;
        double juceApplyMs = 0;
        JuceRecords juceSync (tree);
        juceSync.onChange = [&] (const void* data, size_t size)
        {
            juceBytes += size;
            ++juceRecords;
            const auto start = nowMs();
            juce::ValueTreeSynchroniser::applyChange (juceMirror, data, size, nullptr);
            juceApplyMs += nowMs() - start;
        };

        for (int i = 0; i < numParameters; ++i)
            state.getChild (i).setProperty ("value", -1.0 - i, nullptr);

        const auto recordStart = nowMs();
        ours.flush();
        const auto flushMs = nowMs() - recordStart;

        const auto applyStart = nowMs();
        const bool applied = shared::applyValueTreeChanges (ourMirror, ourBlock.getData(), ourBlock.getSize());
        const auto ourApplyMs = nowMs() - applyStart;

        std::printf ("One change of every parameter's value:\n");
        std::printf ("  ours (one 105 block)              %9zu bytes  flush %6.2f ms  apply %6.2f ms  %s\n",
                     ourBlock.getSize(), flushMs, ourApplyMs, applied && ourMirror.isEquivalentTo (tree) ? "mirror equal" : "MIRROR DIFFERS");
        std::printf ("  JUCE ValueTreeSynchroniser        %9zu bytes  in %d records, apply %6.2f ms  %s\n",
                     juceBytes, juceRecords, juceApplyMs, juceMirror.isEquivalentTo (tree) ? "mirror equal" : "MIRROR DIFFERS");
    }

    //==============================================================================
    /** A server tree and its controller; clients' 105 blocks are applied in property-only mode and
        JUCE's changes (carried as 103) with juce::ValueTreeSynchroniser::applyChange.
    */
    struct BenchServer
    {
        explicit BenchServer (const NetworkControllerConfig& config)
            : controller (config, { 4242, NodeType::Server, "MDM (bench)" })
        {
            controller.getMessageClientMap().addHandler<shared::messages::ValueTreeChangesMessage> ([this] (const auto& m)
            {
                shared::applyValueTreeChanges (tree, m.payload.getData(), m.payload.getSize(), nullptr, shared::ApplyMode::propertyChangesOnly);
            });

            controller.getMessageClientMap().addHandler<shared::messages::ValueTreeMessage<103>> ([this] (const auto& m)
            {
                juce::ValueTreeSynchroniser::applyChange (juceTree, m.payload.getData(), m.payload.getSize(), nullptr);
            });

            controller.setConnectionAcceptedCallback ([this] (int connectionId)
            {
                shared::messages::FullValueTreeMessage message;
                {
                    juce::MemoryOutputStream out (message.payload, false);
                    tree.writeToStream (out);
                }
                controller.sendMessage (message, TransportMode::TcpToConnection, connectionId);
            });

            controller.start();
        }

        NetworkController controller;
        juce::ValueTree tree = makeServerTree (4242);
        juce::ValueTree juceTree = tree.createCopy();
    };

    void latency (int samples)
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
            std::printf ("Latency: the client did not receive the server's tree\n");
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
                    return -1.0;

                times.push_back (nowMs() - start);
                tavra::bench::pumpMessagesFor (random.nextInt (shared::ThrottledValueTreeSynchroniser::flushIntervalMs)); // writes fall anywhere in a window
            }

            return median (times);
        };

        const auto ourMs = measure (mirror.getNodeTree(), server.tree);
        const auto juceMs = measure (juceClientTree, server.juceTree);

        std::printf ("Client write to server tree over loopback TCP (median of %d):\n", samples);
        std::printf ("  ours (throttled, 50 ms window)    %8.2f ms\n", ourMs);
        std::printf ("  JUCE ValueTreeSynchroniser        %8.2f ms  (sends every change at once, no coalescing)\n", juceMs);

        client.stop();
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int samples = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 100;

    fullTree();
    everyParameterChanged();
    latency (samples);
    return 0;
}

#pragma once

// A device-server client made of a plain socket, for benchmarks that measure the server alone: it
// announces itself and then either reads nothing or reads every frame on a thread of its own.

#include "bench/BenchSupport.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/MessageIds.h"
#include "shared/network/messages/NetworkStream.h"
#include "shared/network/messages/Packet.h"
#include "shared/network/messages/ValueTreeMessage.h"
#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"

#include "TavraBuildSettings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tavra::bench
{
    inline std::vector<juce::uint8> frameOf (const maronel::network::Packet& packet)
    {
        const auto size = (juce::uint32) packet.size;
        const auto magic = tavra::build::makerVendorId;
        std::vector<juce::uint8> bytes;
        const auto little = [&bytes] (juce::uint32 v) { for (int s = 0; s < 32; s += 8) bytes.push_back ((juce::uint8) (v >> s)); };
        const auto big = [&bytes] (juce::uint32 v) { for (int s = 24; s >= 0; s -= 8) bytes.push_back ((juce::uint8) (v >> s)); };
        little (magic);
        little (size + 8);
        big (size);
        big (magic);
        bytes.insert (bytes.end(), packet.data.begin(), packet.data.begin() + packet.size);
        return bytes;
    }

    /** Connects to the server on this machine and announces itself; null when it cannot connect. */
    inline std::unique_ptr<juce::StreamingSocket> connectAndAnnounce (int port, juce::int64 nodeId)
    {
        auto socket = std::make_unique<juce::StreamingSocket>();

        if (! socket->connect ("127.0.0.1", port, 3000))
            return nullptr;

        maronel::network::AnnounceMessage announce;
        announce.nodeId = nodeId;
        announce.nodeType = maronel::network::NodeType::ControlClient;
        announce.name = "bench client";
        maronel::network::Packet packet (1000, maronel::network::Packet::tcpTransport);
        packet.writeMessage (announce);
        const auto frame = frameOf (packet);
        socket->write (frame.data(), (int) frame.size());
        return socket;
    }

    inline bool readExactly (juce::StreamingSocket& socket, void* destination, int numBytes)
    {
        auto* bytes = static_cast<char*> (destination);

        while (numBytes > 0)
        {
            const auto n = socket.read (bytes, numBytes, true);

            if (n <= 0)
                return false;

            bytes += n;
            numBytes -= n;
        }

        return true;
    }

    /** A client that reads every frame on its own thread, keeps a mirror, notes when the whole tree
        arrived and measures how old each change of the device's "stamp" (a nowMs() time) is when it
        arrives.
    */
    class ReadingClient : private juce::Thread
    {
    public:
        explicit ReadingClient (std::unique_ptr<juce::StreamingSocket> s) : juce::Thread ("reading client"), socket (std::move (s))
        {
            startThread();
        }

        ~ReadingClient() override
        {
            signalThreadShouldExit();
            socket->close();
            stopThread (2000);
        }

        std::vector<double> takeLatencies()
        {
            const std::lock_guard<std::mutex> lg (mutex);
            return std::exchange (latencies, {});
        }

        bool hasTree() const    { return loaded; }

        /** When the last byte of the whole tree had arrived (nowMs()), or 0 before; reading it into
            the mirror comes after (several clients in one process read much slower than one each).
        */
        double getTreeArrivalMs() const     { return treeArrivalMs; }

        /** A copy of the mirror as it stands between two blocks. */
        juce::ValueTree getMirrorCopy() const
        {
            const std::lock_guard<std::mutex> lg (mutex);
            return mirror.createCopy();
        }

        /** How many blocks of changes (message 105) have arrived. */
        int getNumChangeBlocks() const          { return changeBlocks.load(); }

        /** From now on blocks of changes are kept as they arrive, not applied, until applyKeptBlocks:
            many clients in one process applying at once would measure JUCE's string-pool lock, not the
            server.
        */
        void keepBlocks()                       { keeping = true; }

        /** Applies the blocks kept so far, on the calling thread, and applies them as they come again. */
        void applyKeptBlocks()
        {
            const std::lock_guard<std::mutex> lg (mutex);

            for (const auto& block : kept)
                shared::applyValueTreeChanges (mirror, block.getData(), block.getSize());

            kept.clear();
            keeping = false;
        }

    private:
        void run() override
        {
            std::vector<juce::uint8> block;

            while (! threadShouldExit())
            {
                juce::uint8 header[8];

                if (! readExactly (*socket, header, 8))
                    return;

                const auto size = juce::ByteOrder::littleEndianInt (header + 4);
                block.resize (size);

                if (! readExactly (*socket, block.data(), (int) size) || size < 8)
                    return;

                lastFrameMs = nowMs();
                handle (block.data() + 8, size - 8);
            }
        }

        void handle (const juce::uint8* payload, size_t size)
        {
            try
            {
                auto stream = maronel::network::NetworkStream::forReading (payload, size);

                if (payload[0] == maronel::network::MessageIds::fullValueTree)
                {
                    shared::messages::FullValueTreeMessage m;
                    m.deserialise (stream);
                    maronel::network::BoundedValueTreeReader reader (m.payload.getData(), m.payload.getSize());
                    auto tree = reader.readTree();
                    const std::lock_guard<std::mutex> lg (mutex);
                    mirror = tree;
                    treeArrivalMs = lastFrameMs;
                    loaded = true;
                }
                else if (payload[0] == maronel::network::MessageIds::valueTreeChanges && loaded)
                {
                    shared::messages::ValueTreeChangesMessage m;
                    m.deserialise (stream);
                    const std::lock_guard<std::mutex> lg (mutex);

                    if (keeping)
                    {
                        kept.push_back (m.payload);
                        ++changeBlocks;
                        return;
                    }

                    const auto before = (double) stampOf (mirror);
                    shared::applyValueTreeChanges (mirror, m.payload.getData(), m.payload.getSize());
                    const auto stamp = (double) stampOf (mirror);
                    ++changeBlocks;

                    if (stamp > before)
                        latencies.push_back (nowMs() - stamp);
                }
            }
            catch (const maronel::network::MaronelNetworkException&) {}
        }

        static juce::var stampOf (const juce::ValueTree& node)
        {
            return node.getChildWithName ("Devices").getChildWithName ("Device").getProperty ("stamp", 0.0);
        }

        std::unique_ptr<juce::StreamingSocket> socket;
        juce::ValueTree mirror;
        std::atomic<bool> loaded { false };
        std::atomic<double> treeArrivalMs { 0.0 };
        std::atomic<int> changeBlocks { 0 };
        std::atomic<bool> keeping { false };
        std::vector<juce::MemoryBlock> kept;    // guarded by mutex
        double lastFrameMs = 0.0;
        mutable std::mutex mutex;
        std::vector<double> latencies;
    };
}

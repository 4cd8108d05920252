#pragma once

#include "shared/network/dispatch/IMessageDispatcher.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"

#include "TavraBuildSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tavra::test
{
    /** Keeps a copy of every packet handed to it. */
    class RecordingDispatcher : public maronel::network::IMessageDispatcher
    {
    public:
        void enqueue (const maronel::network::Packet& packet) override
        {
            const juce::ScopedLock sl (lock);
            packets.push_back (maronel::network::Packet::copyOfValidBytes (packet));
        }

        size_t size() const
        {
            const juce::ScopedLock sl (lock);
            return packets.size();
        }

        maronel::network::Packet get (size_t index) const
        {
            const juce::ScopedLock sl (lock);
            return packets.at (index);
        }

    private:
        juce::CriticalSection lock;
        std::vector<maronel::network::Packet> packets;
    };

    inline void appendLittleEndian32 (std::vector<juce::uint8>& bytes, juce::uint32 value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((juce::uint8) (value >> shift));
    }

    inline void appendBigEndian32 (std::vector<juce::uint8>& bytes, juce::uint32 value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((juce::uint8) (value >> shift));
    }

    /** The outer frame of a block, as the framed stream writes it: magic and size, little-endian. */
    inline std::vector<juce::uint8> framedBlock (const std::vector<juce::uint8>& block,
                                                 juce::uint32 magic = tavra::build::makerVendorId)
    {
        std::vector<juce::uint8> bytes;
        appendLittleEndian32 (bytes, magic);
        appendLittleEndian32 (bytes, (juce::uint32) block.size());
        bytes.insert (bytes.end(), block.begin(), block.end());
        return bytes;
    }

    /** A block as TcpConnection::send makes it: inner length, magic, payload. */
    inline std::vector<juce::uint8> blockWithPayload (const std::vector<juce::uint8>& payload)
    {
        std::vector<juce::uint8> bytes;
        appendBigEndian32 (bytes, (juce::uint32) payload.size());
        appendBigEndian32 (bytes, tavra::build::makerVendorId);
        bytes.insert (bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    inline bool writeAll (juce::StreamingSocket& socket, const std::vector<juce::uint8>& bytes)
    {
        return socket.write (bytes.data(), (int) bytes.size()) == (int) bytes.size();
    }

    /** Reads exactly n bytes, or fewer when the peer closes or nothing comes for the time-out. */
    inline std::vector<juce::uint8> readBytes (juce::StreamingSocket& socket, int numBytes, int timeoutMs = waitLimitMs)
    {
        std::vector<juce::uint8> bytes ((size_t) numBytes);
        int total = 0;

        while (total < numBytes && socket.waitUntilReady (true, timeoutMs) == 1)
        {
            const auto n = socket.read (bytes.data() + total, numBytes - total, false);

            if (n <= 0)
                break;

            total += n;
        }

        bytes.resize ((size_t) total);
        return bytes;
    }

    /** True when the peer has closed the socket (a read finds the end of the stream). */
    inline bool peerHasClosed (juce::StreamingSocket& socket, int timeoutMs = waitLimitMs)
    {
        const auto ready = socket.waitUntilReady (true, timeoutMs);

        if (ready <= 0)
            return ready < 0;

        juce::uint8 byte;
        return socket.read (&byte, 1, false) <= 0;
    }
}

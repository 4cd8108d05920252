#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace maronel::network
{
    /** A cursor over a byte buffer that the field codecs read from and write to; it does not own the bytes.

        A writing stream starts with readPos = writePos = begin. A reading stream starts with
        readPos = begin and writePos = begin + the number of received bytes, so writePos marks the
        end of the data that may be read.
    */
    class NetworkStream
    {
    public:
        NetworkStream() = default;

        static NetworkStream forWriting (void* buffer, std::size_t capacity) noexcept;

        /** A writing stream over the vector's bytes that grows the vector as it is written, up to
            maximumSize bytes in all; the vector must outlive the stream.
        */
        static NetworkStream forGrowingWrite (std::vector<juce::uint8>& buffer, std::size_t maximumSize);

        /** The codecs never write through a reading stream, so constant data may be read. */
        static NetworkStream forReading (const void* data, std::size_t size) noexcept;

        std::size_t getBytesLeftToRead() const noexcept     { return (std::size_t) (writePos - readPos); }
        std::size_t getRoomLeft() const noexcept            { return (std::size_t) (capacityEnd - writePos); }
        std::size_t getBytesWritten() const noexcept        { return (std::size_t) (writePos - begin); }

        /** Throws MaronelNetworkException "stream has not enough data to read" unless n bytes are left. */
        void requireData (std::size_t numBytes) const;

        /** Throws MaronelNetworkException "stream too small for writing data" unless n bytes of room are
            left, after growing a growing stream as far as it may.
        */
        void requireRoom (std::size_t numBytes);

        void rewind() noexcept                              { readPos = begin; }

        // Envelope: where a received message came from, or where an outgoing one goes.
        juce::String address;
        juce::int32 connectionId = -1;
        juce::int32 transport = 0;

        juce::uint8* readPos = nullptr;
        juce::uint8* writePos = nullptr;
        juce::uint8* begin = nullptr;
        juce::uint8* capacityEnd = nullptr;

    private:
        std::vector<juce::uint8>* growable = nullptr;
        std::size_t growLimit = 0;
    };
}

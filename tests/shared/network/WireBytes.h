#pragma once

#include "shared/network/messages/BaseMessage.h"
#include "shared/network/messages/NetworkStream.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tavra::test
{
    using Bytes = std::vector<juce::uint8>;

    /** Bytes from hex text such as "00 00 00 04 61 62 63 00". */
    inline Bytes hexBytes (const juce::String& hex)
    {
        Bytes result;

        for (const auto& token : juce::StringArray::fromTokens (hex, " |", {}))
            if (token.isNotEmpty())
                result.push_back ((juce::uint8) token.getHexValue32());

        return result;
    }

    inline Bytes concat (Bytes a, const Bytes& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    /** Writes with the given writer into a buffer of the given capacity and returns what was written. */
    template <typename Writer>
    Bytes writtenBy (Writer&& writer, std::size_t capacity = 4096)
    {
        Bytes buffer (capacity);
        auto stream = maronel::network::NetworkStream::forWriting (buffer.data(), buffer.size());
        writer (stream);
        buffer.resize (stream.getBytesWritten());
        return buffer;
    }

    inline Bytes serialised (const maronel::network::BaseMessage& message, std::size_t capacity = 65000)
    {
        return writtenBy ([&] (auto& stream) { message.serialise (stream); }, capacity);
    }

    /** Decodes a message of the given class from exactly these bytes (a copy on the heap, so reading
        one byte too far is caught by the address sanitizer).
    */
    template <typename MessageType>
    MessageType deserialised (const Bytes& bytes)
    {
        auto copy = std::make_unique<juce::uint8[]> (bytes.size());
        std::copy (bytes.begin(), bytes.end(), copy.get());
        auto stream = maronel::network::NetworkStream::forReading (copy.get(), bytes.size());
        MessageType message;
        message.deserialise (stream);
        return message;
    }
}

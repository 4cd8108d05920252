#pragma once

#include "shared/network/messages/NetworkStream.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace maronel::network
{
    /* The field codecs of the message wire format. Everything is big-endian with no padding.
       Writers throw MaronelNetworkException "stream too small for writing data" when the buffer
       lacks room; readers throw "stream has not enough data to read" when the data lacks bytes,
       and never read past the stream's writePos.

       Strings: BE32 n = UTF-8 bytes + 1, the bytes, one 0 byte.
       Vars: BE32 n, then n bytes of JUCE's var stream encoding (decoded with a bounded reader).
       Memory blocks: BE32 n, then n bytes.
       Var arrays: BE32 count, then each element as a var.
    */
    void writeUInt8 (NetworkStream&, const juce::uint8& value);
    void readUInt8 (NetworkStream&, juce::uint8& value);

    void writeInt32 (NetworkStream&, const juce::int32& value);
    void readInt32 (NetworkStream&, juce::int32& value);

    /** An int32 that a peer may leave out at the end of a message: 0 when no bytes are left. */
    void readOptionalInt32 (NetworkStream&, juce::int32& value);

    void writeUInt32 (NetworkStream&, const juce::uint32& value);
    void readUInt32 (NetworkStream&, juce::uint32& value);

    void writeInt64 (NetworkStream&, const juce::int64& value);
    void readInt64 (NetworkStream&, juce::int64& value);

    void writeDouble (NetworkStream&, const double& value);
    void readDouble (NetworkStream&, double& value);

    void writeString (NetworkStream&, const juce::String& value);
    void readString (NetworkStream&, juce::String& value);

    void writeVar (NetworkStream&, const juce::var& value);
    void readVar (NetworkStream&, juce::var& value);

    void writeMemoryBlock (NetworkStream&, const juce::MemoryBlock& value);
    void readMemoryBlock (NetworkStream&, juce::MemoryBlock& value);

    void writeVarArray (NetworkStream&, const std::vector<juce::var>& value);
    void readVarArray (NetworkStream&, std::vector<juce::var>& value);
}

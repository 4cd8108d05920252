#pragma once

#include "shared/network/messages/BoundedByteReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace maronel::network
{
    /** Decodes JUCE's var stream encoding (as written by juce::var::writeToStream) from bytes that
        came from the network.

        juce::var::readFromStream trusts the sizes and counts inside the encoding, so a few bytes can
        make it allocate gigabytes or loop for billions of elements. This reader yields the same var
        for every well-formed encoding, but never allocates or loops beyond the bytes it is given:
        a size or count that the remaining bytes cannot hold, a value cut short, or arrays nested
        deeper than maxNestingDepth throw MaronelNetworkException "stream has not enough data to read".
        No bytes at all, a negative size or an unknown type marker yield a void var, as with JUCE.
    */
    class BoundedVarReader : private BoundedByteReader
    {
    public:
        using BoundedByteReader::BoundedByteReader;

        /** Reads one var; bytes after it are left unread. */
        juce::var readVar();

        using BoundedByteReader::getBytesLeft;

        static constexpr int maxNestingDepth = 64;

    private:
        juce::var readVar (int depth);
    };
}

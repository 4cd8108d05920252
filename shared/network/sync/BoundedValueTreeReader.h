#pragma once

#include "shared/network/messages/BoundedByteReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace maronel::network
{
    /** A cursor over bytes from the network that decodes the pieces of JUCE's ValueTree stream
        encoding and of the change-record format: compressed ints, NUL-terminated UTF-8 texts, vars
        and whole trees (as written by juce::ValueTree::writeToStream).

        juce::ValueTree::readFromStream trusts the counts it reads (it reserves storage for any number
        of children and reads texts past the end of a record). This reader never allocates or loops
        beyond the bytes it is given: a count that the remaining bytes cannot hold, a text without its
        terminating 0, an empty property name, a child without a type, trees nested deeper than
        maxTreeDepth or any piece cut short throw MaronelNetworkException "stream has not enough data
        to read". Vars go through BoundedVarReader.

        After a throw the position is unspecified; callers drop what they were reading.
    */
    class BoundedValueTreeReader : public BoundedByteReader
    {
    public:
        using BoundedByteReader::BoundedByteReader;

        /** A compressed int that must lie in 0..maximum. */
        int readCount (int maximum);

        /** UTF-8 text up to its terminating 0, which must be present. */
        juce::String readString();

        /** A var in JUCE's var stream encoding. */
        juce::var readVar();

        /** A tree in JUCE's stream encoding. A tree with an empty type (how JUCE writes an invalid
            tree) reads as an invalid tree at the top level and is refused inside another tree.
        */
        juce::ValueTree readTree();

        /** Deep enough for every device tree, shallow enough for the reader's own recursion. */
        static constexpr int maxTreeDepth = 64;

    private:
        juce::ValueTree readTree (int depth);
    };
}

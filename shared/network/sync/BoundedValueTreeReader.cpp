#include "shared/network/sync/BoundedValueTreeReader.h"

#include "shared/network/messages/BoundedVarReader.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/ReceivedText.h"

#include <cstring>

namespace maronel::network
{
    namespace
    {
        // The fewest bytes a property (name "x" + 0, var of one byte) and a child (type "x" + 0, two
        // zero counts) can take: counts beyond what the remaining bytes can hold are refused.
        constexpr std::size_t minPropertySize = 3;
        constexpr std::size_t minChildSize = 4;
    }

    int BoundedValueTreeReader::readCount (int maximum)
    {
        const auto count = readCompressedInt();

        if (count < 0 || count > maximum)
            failNotEnoughData();

        return count;
    }

    juce::String BoundedValueTreeReader::readString()
    {
        // No bytes at all (an empty payload may come with a null pointer) is a text cut short.
        if (isExhausted())
            failNotEnoughData();

        const auto* zero = static_cast<const juce::uint8*> (std::memchr (getPosition(), 0, getBytesLeft()));

        if (zero == nullptr)
            failNotEnoughData();

        const auto length = (std::size_t) (zero - getPosition());
        const auto* bytes = take (length + 1);
        return decodeReceivedUtf8 (bytes, length);
    }

    juce::var BoundedValueTreeReader::readVar()
    {
        // JUCE's var encoding starts with its own size, so a var that is cut short is caught by the
        // var reader; its bytes end where that reader stopped.
        BoundedVarReader varReader (getPosition(), getBytesLeft());

        if (getBytesLeft() == 0)
            failNotEnoughData(); // a void var is one 00 byte: no byte at all is a cut record

        auto value = varReader.readVar();
        take (getBytesLeft() - varReader.getBytesLeft());
        return value;
    }

    juce::ValueTree BoundedValueTreeReader::readTree()
    {
        return readTree (0);
    }

    juce::ValueTree BoundedValueTreeReader::readTree (int depth)
    {
        if (depth > maxTreeDepth)
            failNotEnoughData();

        const auto type = readString();

        if (type.isEmpty())
        {
            if (depth > 0)
                failNotEnoughData();

            // JUCE writes an invalid tree as an empty type and two zero counts.
            readCount (0);
            readCount (0);
            return {};
        }

        juce::ValueTree tree { juce::Identifier (type) };

        const auto numProperties = readCount ((int) juce::jmin ((std::size_t) std::numeric_limits<int>::max(),
                                                                getBytesLeft() / minPropertySize));

        for (int i = 0; i < numProperties; ++i)
        {
            const auto name = readString();

            if (name.isEmpty())
                failNotEnoughData();

            tree.setProperty (juce::Identifier (name), readVar(), nullptr);
        }

        const auto numChildren = readCount ((int) juce::jmin ((std::size_t) std::numeric_limits<int>::max(),
                                                              getBytesLeft() / minChildSize));

        for (int i = 0; i < numChildren; ++i)
            tree.appendChild (readTree (depth + 1), nullptr);

        return tree;
    }
}

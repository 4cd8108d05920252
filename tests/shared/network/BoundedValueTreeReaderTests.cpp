/*
 * Holds a size-checked tree reader to JUCE's own binary format: complete encodings must decode as
 * JUCE decodes them, and broken or too deeply nested ones must throw. Trees are encoded by JUCE or
 * spelled out as hex, copied to the heap and read from there. The good cases are also written
 * again and compared byte for byte.
 */
#include "tests/support/network/ValueTreeTestTrees.h"
#include "WireBytes.h"

#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/messages/MaronelNetworkException.h"

#include <gtest/gtest.h>

using maronel::network::BoundedValueTreeReader;
using maronel::network::MaronelNetworkException;
using tavra::test::Bytes;
using tavra::test::hexBytes;

namespace
{
    juce::ValueTree boundedRead (const Bytes& bytes)
    {
        // A heap copy of exactly these bytes, so that reading one too far is caught by the sanitizer.
        auto copy = std::make_unique<juce::uint8[]> (juce::jmax ((size_t) 1, bytes.size()));
        std::copy (bytes.begin(), bytes.end(), copy.get());
        BoundedValueTreeReader reader (copy.get(), bytes.size());
        return reader.readTree();
    }

    // Builds from the inside out, so depth counts the parents above the leaf: 0 gives the leaf
    // alone, 2 gives level, level, leaf.
    juce::ValueTree nestedTree (int depth)
    {
        juce::ValueTree tree ("leaf");

        for (int i = 0; i < depth; ++i)
        {
            juce::ValueTree parent ("level");
            parent.appendChild (tree, nullptr);
            tree = parent;
        }

        return tree;
    }
}

TEST (BoundedValueTreeReader, ReadsWhatJuceWritesAsJuceReadsIt)
{
    // The added properties bring in binary data, an array that mixes types and holds a void, and
    // text of more than one byte per character.
    auto big = tavra::test::makeSmallDeviceTree();
    big.setProperty ("blob", juce::MemoryBlock ("\x00\x01", 2), nullptr);
    big.setProperty ("list", juce::Array<juce::var> { 1, 2.5, "three", juce::var() }, nullptr);
    big.setProperty ("text", juce::String::fromUTF8 ("\xc3\xa4 \xe2\x82\xac"), nullptr);

    for (const auto& tree : { big, juce::ValueTree ("Empty"), nestedTree (BoundedValueTreeReader::maxTreeDepth) })
    {
        const auto bytes = tavra::test::treeBytes (tree);
        // The measure is what JUCE reads back from the same bytes, not the tree that was written.
        // Comparing the rewritten bytes also pins down the stored type of each value and the order
        // of the properties.
        const auto expected = juce::ValueTree::readFromData (bytes.data(), bytes.size());
        const auto decoded = boundedRead (bytes);

        EXPECT_TRUE (decoded.isEquivalentTo (expected)) << tree.toXmlString();
        EXPECT_EQ (tavra::test::treeBytes (decoded), bytes);
    }
}

TEST (BoundedValueTreeReader, RefusesCountsAndTextsTheBytesCannotHold)
{
    struct Case { const char* what; const char* hex; };

    // The bars separate the fields: type text with its 0, property count, properties, child count,
    // children. A count is a size byte and that many little-endian bytes, with the top bit of the
    // size byte as sign: 04 FF FF FF 7F is 2147483647 and 81 01 is -1. In "more children than
    // bytes" two are announced and one follows. The empty property name and the child without a
    // type have all their bytes and are refused for what they say.
    const Case cases[] = {
        { "2 billion properties",             "41 00 | 04 FF FF FF 7F | 00" },
        { "2 billion children",               "41 00 | 00 | 04 FF FF FF 7F 00 00 00 00" },
        { "negative property count",          "41 00 | 81 01 | 00" },
        { "more children than bytes",         "41 00 | 00 | 01 02 | 42 00 00 00" },
        { "type without its 0",               "41 42 43" },
        { "property name without its 0",      "41 00 | 01 01 | 6E 61" },
        { "property without its value",       "41 00 | 01 01 | 6E 00" },
        { "empty property name",              "41 00 | 01 01 | 00 00 | 00" },
        { "child without a type",             "41 00 | 00 | 01 01 | 00 00 00" },
        { "value cut short",                  "41 00 | 01 01 | 6E 00 | 01 05 01 00 | 00" },
        { "no bytes",                         "" },
    };

    for (const auto& c : cases)
        EXPECT_THROW (boundedRead (hexBytes (c.hex)), MaronelNetworkException) << c.what;

    // An empty juce::MemoryBlock hands over a null pointer.
    BoundedValueTreeReader nothing (nullptr, 0);
    EXPECT_THROW (nothing.readTree(), MaronelNetworkException);
}

TEST (BoundedValueTreeReader, RefusesTreesNestedBeyondTheLimit)
{
    // The pair fixes the limit exactly: maxTreeDepth parents above a leaf still pass, one more
    // does not.
    EXPECT_NO_THROW (boundedRead (tavra::test::treeBytes (nestedTree (BoundedValueTreeReader::maxTreeDepth))));
    EXPECT_THROW (boundedRead (tavra::test::treeBytes (nestedTree (BoundedValueTreeReader::maxTreeDepth + 1))), MaronelNetworkException);
}

TEST (BoundedValueTreeReader, ReadsAnInvalidTreeAsJuceWritesIt)
{
    // An empty type at the root stands for an invalid tree and is accepted, while the same bytes
    // as a child are refused above.
    EXPECT_FALSE (boundedRead (tavra::test::treeBytes (juce::ValueTree())).isValid());
}

/*
 * Compares a size-checked reader of single values with JUCE's own stream format. Values encoded by
 * JUCE must decode to the same type and content and encode to the same bytes again; encodings that
 * promise more than they hold, or nest arrays too deeply, must throw. Odd but complete encodings
 * must give void, as in JUCE, and leave the reader at the start of the next value.
 */
#include "WireBytes.h"

#include "shared/network/messages/BoundedVarReader.h"
#include "shared/network/messages/MaronelNetworkException.h"

#include <gtest/gtest.h>

using maronel::network::BoundedVarReader;
using maronel::network::MaronelNetworkException;
using tavra::test::Bytes;
using tavra::test::hexBytes;

namespace
{
    Bytes juceEncoding (const juce::var& value)
    {
        juce::MemoryOutputStream out;
        value.writeToStream (out);
        const auto* data = static_cast<const juce::uint8*> (out.getData());
        return Bytes (data, data + out.getDataSize());
    }

    juce::var boundedRead (const Bytes& bytes)
    {
        auto copy = std::make_unique<juce::uint8[]> (bytes.size() + 1);
        std::copy (bytes.begin(), bytes.end(), copy.get());
        BoundedVarReader reader (copy.get(), bytes.size());
        return reader.readVar();
    }

    // Wraps the number 1 in one-element arrays: depth 0 is the plain number, depth 2 is [[1]].
    juce::var nested (int depth)
    {
        juce::var value (1);

        for (int i = 0; i < depth; ++i)
            value = juce::var (juce::Array<juce::var> { value });

        return value;
    }
}

TEST (BoundedVarReader, DecodesWhatJuceWritesAsJuceReadsIt)
{
    juce::MemoryBlock binary ("\x00\x01\xff", 3);

    // Besides ordinary values the list has the empty form of each kind that can be empty: void,
    // text, binary and array. The last case nests exactly as deep as allowed.
    const juce::var cases[] = {
        {}, juce::var (0), juce::var (-1), juce::var (std::numeric_limits<int>::max()),
        juce::var ((juce::int64) -5000000000LL), juce::var (true), juce::var (false),
        juce::var (1.0), juce::var (-0.001), juce::var (""), juce::var ("abc"),
        juce::var (juce::String::fromUTF8 ("\xc3\xa4\xe2\x82\xac")), juce::var (binary), juce::var (juce::MemoryBlock()),
        juce::var (juce::Array<juce::var>()),
        juce::var (juce::Array<juce::var> { 1, "two", juce::var (juce::Array<juce::var> { 3.0, false }), juce::var() }),
        nested (BoundedVarReader::maxNestingDepth)
    };

    for (const auto& value : cases)
    {
        const auto bytes = juceEncoding (value);
        // The stream reads the bytes in place because of the false, so they must outlive it.
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        const auto expected = juce::var::readFromStream (in);

        const auto decoded = boundedRead (bytes);
        // Plain equality would let 1, true and 1.0 pass for one another, so the type is compared
        // too.
        EXPECT_TRUE (decoded.equalsWithSameType (expected)) << value.toString();
        EXPECT_EQ (juceEncoding (decoded), bytes) << value.toString();
    }
}

TEST (BoundedVarReader, RefusesSizesAndCountsTheBytesCannotHold)
{
    struct Case { const char* what; const char* hex; };

    // A value is a size, a marker byte and its content, and the size counts the marker. In "int
    // cut short" the size 5 promises a marker and four bytes, but only 2A 00 follows marker 01. In
    // the arrays, marker 07 is followed by an element count: three are promised where two void
    // elements of one 00 each are present.
    const Case cases[] = {
        { "string of 2 GB in 8 bytes",         "04 FF FF FF 7F 05 61 62" },
        { "binary of 2 GB in 8 bytes",         "04 FF FF FF 7F 08 00 00" },
        { "array of 2 billion voids",          "01 02 07 04 FF FF FF 7F 00 00" },
        { "array of 3 with 2 elements",        "01 02 07 01 03 00 00" },
        { "int cut short",                     "01 05 01 2A 00" },
        { "int64 cut short",                   "01 09 06 01 02 03" },
        { "double cut short",                  "01 09 04 00 00 F0" },
        { "unknown marker longer than data",   "01 10 63 00" },
        { "size byte without its bytes",       "03 FF" },
        { "marker missing",                    "01 05" },
    };

    for (const auto& c : cases)
    {
        const auto bytes = hexBytes (c.hex);
        // Caught by hand so that the message can be checked: the refusal must be for missing
        // bytes, not for some other reason such as the nesting limit.
        try
        {
            boundedRead (bytes);
            ADD_FAILURE() << c.what << ": decoded";
        }
        catch (const MaronelNetworkException& e)
        {
            EXPECT_EQ (e.getMessage(), MaronelNetworkException::notEnoughData) << c.what;
        }
    }
}

TEST (BoundedVarReader, RefusesArraysNestedTooDeep)
{
    const auto bytes = juceEncoding (nested (BoundedVarReader::maxNestingDepth + 1));
    EXPECT_THROW (boundedRead (bytes), MaronelNetworkException);

    // Nesting that would exhaust the stack when read recursively without a limit.
    Bytes deep;

    // Five bytes make one level: a size, the array marker 07 and a count of 1, whose single
    // element is the next five bytes. Input of only 500000 bytes thus asks for 100000 levels.
    for (int i = 0; i < 100000; ++i)
        deep.insert (deep.end(), { 0x01, 0x05, 0x07, 0x01, 0x01 });

    EXPECT_THROW (boundedRead (deep), MaronelNetworkException);
}

TEST (BoundedVarReader, ReadsWhatJuceReadsFromOddButCompleteEncodings)
{
    // An empty encoding, a negative size, an oversized size byte and an undefined var are void.
    for (const auto* hex : { "", "00", "81 05 01 2A 00 00 00", "05 01 02", "01 01 09" })
        EXPECT_TRUE (boundedRead (hexBytes (hex)).isVoid()) << hex;

    // An unknown marker skips the bytes its size names.
    const auto bytes = hexBytes ("01 03 63 AA BB 01 01 02");
    // The size 3 covers marker 63 and the bytes AA BB, so the first read skips all of them. The
    // second starts at 01 01 02, which is true, and nothing is left over.
    BoundedVarReader reader (bytes.data(), bytes.size());
    EXPECT_TRUE (reader.readVar().isVoid());
    EXPECT_TRUE (reader.readVar().equalsWithSameType (true));
    EXPECT_EQ (reader.getBytesLeft(), 0u);
}

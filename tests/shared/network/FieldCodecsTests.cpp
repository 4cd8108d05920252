/*
 * Pins the byte layout that the field codecs write and the way they fail on short, malformed or
 * oversized data. Fixed hex strings serve as the reference for single codecs, so a change that
 * alters writer and reader alike still shows up. A message holding one field of every kind then
 * goes through whole-message writing and reading at every possible length and capacity. Failures
 * are compared by exception text, and stream positions and guard bytes show that nothing outside
 * the given range was touched.
 */
#include "WireBytes.h"

#include "shared/network/messages/FieldCodecs.h"
#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"

#include <gtest/gtest.h>

using namespace maronel::network;
using tavra::test::Bytes;
using tavra::test::hexBytes;
using tavra::test::writtenBy;

namespace
{
    /** A message with one field of every kind, for truncation and buffer-size tests. */
    class EveryFieldKindMessage : public MaronelBaseMessage
    {
    public:
        // The base class is given the addresses of this object's own members, so serialising reads
        // them and deserialising writes into them. A new kind of field belongs here too, or the
        // truncation and capacity loops below will not cover it.
        EveryFieldKindMessage() : MaronelBaseMessage (200)
        {
            addUInt8Field (&byteValue);
            addInt32Field (&intValue);
            addInt64Field (&longValue);
            addDoubleField (&doubleValue);
            addStringField (&text);
            addVarField (&value);
            addMemoryBlockField (&block);
            addVarArrayField (&values);
        }

        juce::uint8 byteValue = 7;
        juce::int32 intValue = -123456;
        juce::int64 longValue = 0x0123456789abcdefLL;
        double doubleValue = -2.5;
        // Ten characters but eleven UTF-8 bytes, so a length counted in characters would come out
        // wrong.
        juce::String text = juce::String::fromUTF8 ("Lautst\xc3\xa4rke");
        juce::var value = juce::var (juce::Array<juce::var> { 1, "two", 3.0 });
        // The size is passed explicitly because a block is raw bytes without a terminator.
        juce::MemoryBlock block { "\x01\x02\x03", 3 };
        // The last element is a void var, whose encoding is the single byte 00.
        std::vector<juce::var> values { juce::var (-1.5), juce::var ("meter"), juce::var() };
    };

    // Turns the outcome of a call into text that can be compared with the exception constants.
    // Only MaronelNetworkException is caught; anything else leaves the function and fails the
    // test.
    std::string failureText (const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const MaronelNetworkException& e)
        {
            return e.getMessage().toStdString();
        }

        return "no failure";
    }
}

TEST (FieldCodecs, WriteBigEndianGoldenBytes)
{
    EXPECT_EQ (writtenBy ([] (auto& s) { writeInt32 (s, -1); }), hexBytes ("FF FF FF FF"));
    // Four different bytes reveal a swapped order, which the all-ones pattern of -1 above cannot.
    EXPECT_EQ (writtenBy ([] (auto& s) { writeInt32 (s, 0x01020304); }), hexBytes ("01 02 03 04"));
    EXPECT_EQ (writtenBy ([] (auto& s) { writeInt64 (s, 0x0102030405060708LL); }), hexBytes ("01 02 03 04 05 06 07 08"));
    // IEEE 754 stores 1.0 as sign 0, biased exponent 0x3FF and a zero fraction, hence 3F F0 and
    // six zero bytes.
    EXPECT_EQ (writtenBy ([] (auto& s) { writeDouble (s, 1.0); }), hexBytes ("3F F0 00 00 00 00 00 00"));
    EXPECT_EQ (writtenBy ([] (auto& s) { writeUInt8 (s, 0xab); }), hexBytes ("AB"));
}

TEST (FieldCodecs, WriteStringsWithUtf8ByteCountPlusTerminator)
{
    // The terminator is included in the length, so even an empty string has length 1 and takes
    // five bytes.
    EXPECT_EQ (writtenBy ([] (auto& s) { writeString (s, {}); }), hexBytes ("00 00 00 01 00"));
    EXPECT_EQ (writtenBy ([] (auto& s) { writeString (s, "abc"); }), hexBytes ("00 00 00 04 61 62 63 00"));

    // "ä€" is 2 + 3 UTF-8 bytes: the length word counts bytes, not characters.
    const auto nonAscii = juce::String::fromUTF8 ("\xc3\xa4\xe2\x82\xac");
    const auto bytes = writtenBy ([&] (auto& s) { writeString (s, nonAscii); });
    EXPECT_EQ (bytes, hexBytes ("00 00 00 06 C3 A4 E2 82 AC 00"));

    auto stream = NetworkStream::forReading (bytes.data(), bytes.size());
    juce::String decoded;
    readString (stream, decoded);
    EXPECT_EQ (decoded, nonAscii);
    // Nothing may be left over: a reader that skipped the terminator would start the next field
    // one byte too early.
    EXPECT_EQ (stream.getBytesLeftToRead(), 0u);
}

TEST (FieldCodecs, ReadStringStopsAtTheFirstZeroButConsumesTheWholeLength)
{
    // The length 5 covers 61 00 62 63 00. The text ends at the first zero, yet all five bytes are
    // consumed, so that 7F remains as the start of whatever follows.
    const auto bytes = hexBytes ("00 00 00 05 61 00 62 63 00 | 7F");
    auto stream = NetworkStream::forReading (bytes.data(), bytes.size());
    juce::String text;
    readString (stream, text);
    EXPECT_EQ (text, "a");
    EXPECT_EQ (stream.getBytesLeftToRead(), 1u);

    // A length of 0 lacks even the terminator. It is accepted as an empty string and must still
    // replace the old text.
    const auto empty = hexBytes ("00 00 00 00");
    auto emptyStream = NetworkStream::forReading (empty.data(), empty.size());
    text = "old";
    readString (emptyStream, text);
    EXPECT_EQ (text, "");
}

TEST (FieldCodecs, ReadStringReplacesBrokenUtf8)
{
    // A lone lead byte and a truncated three-byte sequence.
    const auto bytes = hexBytes ("00 00 00 05 61 FF E2 82 00");
    auto stream = NetworkStream::forReading (bytes.data(), bytes.size());
    juce::String text;
    readString (stream, text);
    // Each broken byte becomes its own U+FFFD: one for FF, and one each for E2 and 82, not one for
    // the truncated sequence as a whole.
    EXPECT_EQ (text, juce::String::fromUTF8 ("a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));

    // An overlong zero would end the text early inside JUCE while its length word says otherwise.
    const auto overlong = hexBytes ("00 00 00 06 61 E0 80 80 62 00");
    auto overlongStream = NetworkStream::forReading (overlong.data(), overlong.size());
    readString (overlongStream, text);
    // E0 80 80 gives three replacements and the b after it survives. The literal is split before
    // "b" because b is a hex digit and would otherwise be taken into the \xbd escape.
    EXPECT_EQ (text, juce::String::fromUTF8 ("a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "b"));
    // Both counts are 11 here (1 + 3 * 3 + 1). They would differ if a zero character were hidden
    // inside the text.
    EXPECT_EQ (text.getNumBytesAsUTF8(), strlen (text.toRawUTF8()));
}

TEST (FieldCodecs, WriteVarArraysAsCountThenLengthDelimitedVars)
{
    EXPECT_EQ (writtenBy ([] (auto& s) { writeVarArray (s, {}); }), hexBytes ("00 00 00 00"));

    // JUCE's encodings: a compressed size, a type marker, the value: int 5 = 01 05 | 01 | 05 00 00 00,
    // true = 01 01 | 02, void = 00.
    const std::vector<juce::var> values { juce::var (5), juce::var (true), juce::var() };
    // The count 3 comes first, then each var behind its own byte length of 7, 3 and 1, which makes
    // 4 + 11 + 7 + 5 = 27 bytes.
    EXPECT_EQ (writtenBy ([&] (auto& s) { writeVarArray (s, values); }),
               hexBytes ("00 00 00 03 | 00 00 00 07 01 05 01 05 00 00 00 | 00 00 00 03 01 01 02 | 00 00 00 01 00"));
}

TEST (FieldCodecs, ReadingAnEmptyVarArrayEmptiesTheTarget)
{
    const auto bytes = hexBytes ("00 00 00 00");
    auto stream = NetworkStream::forReading (bytes.data(), bytes.size());
    // Starts filled, so that elements left over from before would be noticed.
    std::vector<juce::var> values { 1, 2, 3 };
    readVarArray (stream, values);
    EXPECT_TRUE (values.empty());
}

TEST (FieldCodecs, VarArrayCountBeyondTheDataFailsBeforeResizing)
{
    // Claims 0x7fffffff elements in an 8-byte payload.
    const auto bytes = hexBytes ("7F FF FF FF 00 00 00 01");
    auto stream = NetworkStream::forReading (bytes.data(), bytes.size());
    std::vector<juce::var> values { 1, 2 };
    // Every element needs at least its four-byte length word, so the remaining four bytes cannot
    // hold 0x7fffffff of them. The count has to be checked before it is used as a size, otherwise
    // a few bytes could demand a huge allocation.
    EXPECT_EQ (failureText ([&] { readVarArray (stream, values); }), MaronelNetworkException::notEnoughData);
    EXPECT_EQ (values.size(), 2u);
}

TEST (FieldCodecs, MalformedVarStaysInsideItsLength)
{
    // A var of 4 bytes whose encoding (an int) wants 7; the bytes of the next field must not be used.
    const auto bytes = hexBytes ("00 00 00 04 01 05 01 2A | 00 00 00 09");
    auto stream = NetworkStream::forReading (bytes.data(), bytes.size());
    juce::var value;
    // The encoding announces five bytes, a marker and a four-byte int, but only 01 2A lies within
    // the length. The three missing bytes would have to come from the next field.
    EXPECT_EQ (failureText ([&] { readVar (stream, value); }), MaronelNetworkException::notEnoughData);

    // An empty or unknown encoding is a void var, and the reader moves past exactly its n bytes.
    const auto unknown = hexBytes ("00 00 00 00 | 00 00 00 04 01 02 63 00 | 00 00 00 07");
    auto unknownStream = NetworkStream::forReading (unknown.data(), unknown.size());
    // Both start as non-void values, so the checks below prove that reading replaced them.
    juce::var first = 1, second = 2;
    readVar (unknownStream, first);
    readVar (unknownStream, second);
    EXPECT_TRUE (first.isVoid());
    EXPECT_TRUE (second.isVoid());
    // Getting 7 proves the position: 4 bytes for the empty var and 4 + 4 for the unknown one were
    // consumed, no more and no fewer.
    juce::int32 next = 0;
    readInt32 (unknownStream, next);
    EXPECT_EQ (next, 7);
}

TEST (FieldCodecs, EveryFieldKindRoundTrips)
{
    EveryFieldKindMessage original;
    const auto bytes = tavra::test::serialised (original);
    const auto decoded = tavra::test::deserialised<EveryFieldKindMessage> (bytes);

    EXPECT_EQ (decoded.byteValue, original.byteValue);
    EXPECT_EQ (decoded.intValue, original.intValue);
    EXPECT_EQ (decoded.longValue, original.longValue);
    EXPECT_EQ (decoded.doubleValue, original.doubleValue);
    EXPECT_EQ (decoded.text, original.text);
    // Plain var comparison converts between types, so an int 3 would pass for the double 3.0; this
    // one also requires the type to survive.
    EXPECT_TRUE (decoded.value.equalsWithSameType (original.value));
    EXPECT_EQ (decoded.block, original.block);
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the
    // original's size.
    ASSERT_EQ (decoded.values.size(), original.values.size());

    for (size_t i = 0; i < original.values.size(); ++i)
        EXPECT_TRUE (decoded.values[i].equalsWithSameType (original.values[i])) << i;
}

TEST (FieldCodecs, EveryTruncationFailsWithNotEnoughDataAndReadsNothingBeyondTheData)
{
    const auto complete = tavra::test::serialised (EveryFieldKindMessage());

    // The whole message stays in the buffer, so any read past the stream's end would find valid bytes.
    for (size_t length = 0; length < complete.size(); ++length)
    {
        auto stream = NetworkStream::forReading (complete.data(), length);
        EveryFieldKindMessage message;
        EXPECT_EQ (failureText ([&] { message.deserialise (stream); }), MaronelNetworkException::notEnoughData)
            << "truncated to " << length << " bytes";
        // The read position must not have passed the end of the data, even though the read failed.
        EXPECT_LE (stream.readPos, stream.writePos);
    }
}

TEST (FieldCodecs, ExtraBytesAfterTheLastFieldAreIgnored)
{
    auto bytes = tavra::test::serialised (EveryFieldKindMessage());
    bytes.insert (bytes.end(), { 0xde, 0xad, 0xbe, 0xef });
    const auto decoded = tavra::test::deserialised<EveryFieldKindMessage> (bytes);
    EXPECT_EQ (decoded.intValue, -123456);
}

TEST (FieldCodecs, AMessageThatExactlyFillsItsBufferIsWrittenAndOneByteLessFails)
{
    const auto complete = tavra::test::serialised (EveryFieldKindMessage());
    // An arbitrary fill value; any byte after the capacity that no longer has it was overwritten.
    constexpr juce::uint8 guard = 0xa5;

    // Runs up to and including the full size, the one capacity at which writing has to succeed.
    for (size_t capacity = 0; capacity <= complete.size(); ++capacity)
    {
        // Sixteen spare bytes lie behind the capacity given to the stream, so an overrun lands in
        // memory the test owns and can inspect.
        Bytes buffer (capacity + 16, guard);
        auto stream = NetworkStream::forWriting (buffer.data(), capacity);
        const auto result = failureText ([&] { EveryFieldKindMessage().serialise (stream); });

        if (capacity == complete.size())
        {
            EXPECT_EQ (result, "no failure");
            EXPECT_TRUE (std::equal (complete.begin(), complete.end(), buffer.begin()));
        }
        else
        {
            EXPECT_EQ (result, MaronelNetworkException::notEnoughRoom) << "capacity " << capacity;
        }

        EXPECT_LE (stream.writePos, stream.capacityEnd);
        EXPECT_TRUE (std::all_of (buffer.begin() + (std::ptrdiff_t) capacity, buffer.end(),
                                  [] (auto b) { return b == guard; }))
            << "wrote past the capacity of " << capacity;
    }
}

TEST (FieldCodecs, VarThatNeedsMoreRoomThanLeftFailsWithoutWritingPastTheEnd)
{
    const juce::var text ("a text that does not fit");
    Bytes buffer (64, 0xa5);
    // Twelve bytes leave eight after the length word, too few for the 24 characters of the text.
    auto stream = NetworkStream::forWriting (buffer.data(), 12);
    EXPECT_EQ (failureText ([&] { writeVar (stream, text); }), MaronelNetworkException::notEnoughRoom);
    EXPECT_TRUE (std::all_of (buffer.begin() + 12, buffer.end(), [] (auto b) { return b == 0xa5; }));
    EXPECT_EQ (Bytes (buffer.begin(), buffer.begin() + 4), (Bytes { 0, 0, 0, 0 })) << "the length word is left 0";
    // The zeroed length word does not count as output: the stream still stands at its beginning
    // after the failure.
    EXPECT_EQ (stream.writePos, stream.begin);
}

TEST (FieldCodecs, AGrowingStreamWritesTheSameBytesFromAnyStartSizeAndStopsAtItsLimit)
{
    EveryFieldKindMessage message;
    message.value = juce::String::repeatedString ("long var ", 200); // larger than any start size below
    const auto complete = tavra::test::serialised (message);

    // Covers growth from nothing, growth from a few bytes, and a buffer that already has the full
    // size.
    for (const size_t startSize : { (size_t) 0, (size_t) 5, complete.size() })
    {
        Bytes buffer (startSize, 0xa5);
        auto stream = NetworkStream::forGrowingWrite (buffer, complete.size());
        message.serialise (stream);

        // Has to hold before the comparison below, which reads that many bytes from the buffer.
        ASSERT_EQ (stream.getBytesWritten(), complete.size()) << "start size " << startSize;
        EXPECT_TRUE (std::equal (complete.begin(), complete.end(), buffer.begin())) << "start size " << startSize;
    }

    // One byte below the needed size is the tightest limit that must fail, and the buffer may not
    // have grown beyond it.
    Bytes tooSmall;
    auto limited = NetworkStream::forGrowingWrite (tooSmall, complete.size() - 1);
    EXPECT_EQ (failureText ([&] { message.serialise (limited); }), MaronelNetworkException::notEnoughRoom);
    EXPECT_LE (tooSmall.size(), complete.size() - 1);
}

/*
 * Holds the writer and reader pairs that message fields use to cross the network. Numbers are
 * big-endian, and strings, vars and memory blocks follow a 32-bit byte length, while a var array
 * starts with its element count. Readers check a received length or count against the bytes left
 * before they use it, then move the stream's read position past what they took. A writer asks the
 * stream for room before it stores anything at the write position.
 */
#include "shared/network/messages/FieldCodecs.h"

#include "shared/network/messages/BoundedVarReader.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/ReceivedText.h"

namespace maronel::network
{
    namespace
    {
        // Fills the field from its last byte backwards, taking the lowest byte of the value each
        // time: 300 in a width of 4 becomes 00 00 01 2c. Bits above the width are dropped.
        void writeBigEndian (NetworkStream& stream, juce::uint64 value, std::size_t width)
        {
            stream.requireRoom (width);

            for (std::size_t i = width; i > 0; --i)
            {
                stream.writePos[i - 1] = (juce::uint8) (value & 0xff);
                value >>= 8;
            }

            stream.writePos += width;
        }

        juce::uint64 readBigEndian (NetworkStream& stream, std::size_t width)
        {
            // Checked before the loop, so a value cut short throws with readPos still at its first
            // byte.
            stream.requireData (width);
            juce::uint64 value = 0;

            for (std::size_t i = 0; i < width; ++i)
                value = (value << 8) | stream.readPos[i];

            stream.readPos += width;
            return value;
        }

        void writeLength (NetworkStream& stream, std::size_t length)
        {
            // Lengths travel as 32-bit words; anything larger could never fit a message buffer anyway.
            if (length > 0xffffffffu)
                throw MaronelNetworkException (MaronelNetworkException::notEnoughRoom);

            writeBigEndian (stream, (juce::uint64) length, 4);
        }

        // The result is the peer's claim, anything up to 0xffffffff. Callers must compare it with
        // the bytes left before they read or allocate by it.
        std::size_t readLength (NetworkStream& stream)
        {
            return (std::size_t) readBigEndian (stream, 4);
        }

        /** An OutputStream over a fixed region that refuses to write past its end. */
        class FixedRegionOutputStream final : public juce::OutputStream
        {
        public:
            FixedRegionOutputStream (juce::uint8* regionStart, juce::uint8* regionEnd) noexcept
                : start (regionStart), end (regionEnd), pos (regionStart)
            {
            }

            bool overflowed() const noexcept                { return overflow; }
            std::size_t getNumBytesWritten() const noexcept { return (std::size_t) (pos - start); }

            void flush() override {}
            juce::int64 getPosition() override              { return (juce::int64) getNumBytesWritten(); }
            bool setPosition (juce::int64) override         { return false; }

            bool write (const void* data, std::size_t numBytes) override
            {
                // Once one write is refused, all later ones are too, even those that would fit;
                // otherwise the encoding could continue after a gap. The room is compared as a
                // difference, so a large numBytes cannot push a pointer past the end.
                if (overflow || numBytes > (std::size_t) (end - pos))
                {
                    overflow = true;
                    return false;
                }

                // An empty write may come with a null pointer, which memcpy does not allow even
                // for 0 bytes.
                if (numBytes > 0)
                    std::memcpy (pos, data, numBytes);

                pos += numBytes;
                return true;
            }

        private:
            juce::uint8* start;
            juce::uint8* end;
            juce::uint8* pos;
            bool overflow = false;
        };
    }

    void writeUInt8 (NetworkStream& stream, const juce::uint8& value)     { writeBigEndian (stream, value, 1); }
    void readUInt8 (NetworkStream& stream, juce::uint8& value)            { value = (juce::uint8) readBigEndian (stream, 1); }

    void writeInt32 (NetworkStream& stream, const juce::int32& value)     { writeBigEndian (stream, (juce::uint32) value, 4); }
    // Goes through the unsigned type of the same width to keep the bit pattern: ff ff ff ff is
    // read as -1.
    void readInt32 (NetworkStream& stream, juce::int32& value)            { value = (juce::int32) (juce::uint32) readBigEndian (stream, 4); }

    void readOptionalInt32 (NetworkStream& stream, juce::int32& value)
    {
        // Only a completely used-up stream counts as a missing field. With 1 to 3 bytes left,
        // readInt32 still fails as for any value cut short. The 0 is assigned explicitly, so a
        // reused message does not keep its former value.
        if (stream.getBytesLeftToRead() == 0)
            value = 0;
        else
            readInt32 (stream, value);
    }

    void writeUInt32 (NetworkStream& stream, const juce::uint32& value)   { writeBigEndian (stream, value, 4); }
    void readUInt32 (NetworkStream& stream, juce::uint32& value)          { value = (juce::uint32) readBigEndian (stream, 4); }

    void writeInt64 (NetworkStream& stream, const juce::int64& value)     { writeBigEndian (stream, (juce::uint64) value, 8); }
    void readInt64 (NetworkStream& stream, juce::int64& value)            { value = (juce::int64) readBigEndian (stream, 8); }

    void writeDouble (NetworkStream& stream, const double& value)
    {
        juce::uint64 bits;
        // Copies the bits rather than converting the number, so every double, NaN payloads and
        // negative zero included, has its pattern sent as a 64-bit word.
        std::memcpy (&bits, &value, sizeof (bits));
        writeBigEndian (stream, bits, 8);
    }

    void readDouble (NetworkStream& stream, double& value)
    {
        const auto bits = readBigEndian (stream, 8);
        std::memcpy (&value, &bits, sizeof (value));
    }

    void writeString (NetworkStream& stream, const juce::String& value)
    {
        const auto* utf8 = value.toRawUTF8();
        // The terminating 0 is sent and counted: "abc" travels as 00 00 00 04 61 62 63 00, and an
        // empty string takes 5 bytes.
        const auto length = value.getNumBytesAsUTF8() + 1;

        writeLength (stream, length);

        // Byte by byte, so a text that does not fit leaves what fitted (the caller discards the buffer).
        for (std::size_t i = 0; i < length; ++i)
            writeBigEndian (stream, (juce::uint8) utf8[i], 1);
    }

    void readString (NetworkStream& stream, juce::String& value)
    {
        const auto length = readLength (stream);
        stream.requireData (length);
        value = decodeReceivedUtf8 (stream.readPos, length);
        stream.readPos += length;
    }

    // The encoded size is not known beforehand, so the var is encoded straight into the free space
    // behind a reserved length word, and the word is filled in afterwards. If the space runs out,
    // writePos has not moved, and the next pass starts over at the same place with more room.
    void writeVar (NetworkStream& stream, const juce::var& value)
    {
        for (;;)
        {
            stream.requireRoom (4);

            // The length word stays 0 until the encoding is known to fit.
            auto* lengthWord = stream.writePos;
            // The pointer is taken anew in each pass, after the call that may grow the stream, so
            // nothing relies on the buffer staying where it was.
            std::memset (lengthWord, 0, 4);
            FixedRegionOutputStream encoding (lengthWord + 4, stream.capacityEnd);
            value.writeToStream (encoding);

            if (! encoding.overflowed())
            {
                // Overwrites the reserved word and moves writePos past it; the next line then
                // moves past the encoding that already lies there.
                writeLength (stream, encoding.getNumBytesWritten());
                stream.writePos += encoding.getNumBytesWritten();
                return;
            }

            // A growing stream makes more room and encodes again; a fixed one throws.
            stream.requireRoom (stream.getRoomLeft() + 1);
        }
    }

    void readVar (NetworkStream& stream, juce::var& value)
    {
        const auto length = readLength (stream);
        stream.requireData (length);

        // Only the n bytes of this var are handed to the reader: it can never read into the next field.
        BoundedVarReader reader (stream.readPos, length);
        value = reader.readVar();
        // Advances by the declared length, not by what the reader used, so bytes left over inside
        // the var do not shift the next field.
        stream.readPos += length;
    }

    void writeMemoryBlock (NetworkStream& stream, const juce::MemoryBlock& value)
    {
        writeLength (stream, value.getSize());

        // An empty block is just its length word of 0, and its data pointer, which may be null, is
        // never passed to memcpy.
        if (value.getSize() > 0)
        {
            stream.requireRoom (value.getSize());
            std::memcpy (stream.writePos, value.getData(), value.getSize());
            stream.writePos += value.getSize();
        }
    }

    void readMemoryBlock (NetworkStream& stream, juce::MemoryBlock& value)
    {
        const auto length = readLength (stream);
        stream.requireData (length);
        value.replaceAll (stream.readPos, length);
        stream.readPos += length;
    }

    void writeVarArray (NetworkStream& stream, const std::vector<juce::var>& value)
    {
        // This word counts elements, not bytes; each element then brings its own byte length
        // through writeVar.
        writeLength (stream, value.size());

        for (const auto& element : value)
            writeVar (stream, element);
    }

    void readVarArray (NetworkStream& stream, std::vector<juce::var>& value)
    {
        const auto count = readLength (stream);

        // Each element carries at least its own length word.
        if (count > stream.getBytesLeftToRead() / 4)
            throw MaronelNetworkException (MaronelNetworkException::notEnoughData);

        // The check above bounds this allocation: with 10 bytes left, a count of 2 passes and 3
        // throws. Dividing the bytes left, instead of multiplying the count by 4, cannot overflow.
        // If a later element turns out to be cut short, the vector keeps its new size with only
        // the earlier elements read.
        value.resize (count);

        for (auto& element : value)
            readVar (stream, element);
    }
}

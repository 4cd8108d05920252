#include "shared/model/profiles/ProfileCipher.h"

#include <array>
#include <cstring>
#include <limits>
#include <random>

namespace shared
{
    namespace
    {
        using Block = std::array<juce::uint8, profileCipher::blockSize>;

        constexpr juce::uint8 sBox[256] = {
            0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
            0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
            0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
            0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
            0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
            0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
            0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
            0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
            0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
            0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
            0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
            0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
            0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
            0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
            0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
            0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16
        };

        struct InverseSBox
        {
            juce::uint8 values[256] {};

            InverseSBox()
            {
                for (int i = 0; i < 256; ++i)
                    values[sBox[i]] = (juce::uint8) i;
            }
        };

        const InverseSBox inverseSBox;

        constexpr juce::uint8 xtime (juce::uint8 x) noexcept
        {
            return (juce::uint8) ((x << 1) ^ ((x & 0x80) != 0 ? 0x1b : 0x00));
        }

        constexpr juce::uint8 multiply (juce::uint8 x, juce::uint8 y) noexcept
        {
            juce::uint8 result = 0;

            for (; y != 0; y >>= 1, x = xtime (x))
                if ((y & 1) != 0)
                    result ^= x;

            return result;
        }

        /** AES (FIPS-197) block cipher with an expanded key; the state is column-major as in the standard. */
        class Aes
        {
        public:
            static bool isValidKeySize (std::size_t size) noexcept  { return size == 16 || size == 24 || size == 32; }

            explicit Aes (const juce::MemoryBlock& key)
            {
                jassert (isValidKeySize (key.getSize()));
                const auto nk = (int) key.getSize() / 4;
                rounds = nk + 6;
                const auto totalWords = 4 * (rounds + 1);

                std::memcpy (roundKeys.data(), key.getData(), key.getSize());
                juce::uint8 rcon = 1;

                for (int i = nk; i < totalWords; ++i)
                {
                    juce::uint8 word[4];
                    std::memcpy (word, roundKeys.data() + 4 * (i - 1), 4);

                    if (i % nk == 0)
                    {
                        const auto first = word[0];
                        word[0] = (juce::uint8) (sBox[word[1]] ^ rcon);
                        word[1] = sBox[word[2]];
                        word[2] = sBox[word[3]];
                        word[3] = sBox[first];
                        rcon = xtime (rcon);
                    }
                    else if (nk > 6 && i % nk == 4)
                    {
                        for (auto& b : word)
                            b = sBox[b];
                    }

                    for (int j = 0; j < 4; ++j)
                        roundKeys[(size_t) (4 * i + j)] = (juce::uint8) (roundKeys[(size_t) (4 * (i - nk) + j)] ^ word[j]);
                }
            }

            void encrypt (Block& s) const noexcept
            {
                addRoundKey (s, 0);

                for (int round = 1; round <= rounds; ++round)
                {
                    for (auto& b : s)
                        b = sBox[b];

                    shiftRows (s);

                    if (round != rounds)
                        mixColumns (s);

                    addRoundKey (s, round);
                }
            }

            void decrypt (Block& s) const noexcept
            {
                addRoundKey (s, rounds);

                for (int round = rounds - 1; round >= 0; --round)
                {
                    inverseShiftRows (s);

                    for (auto& b : s)
                        b = inverseSBox.values[b];

                    addRoundKey (s, round);

                    if (round != 0)
                        inverseMixColumns (s);
                }
            }

        private:
            void addRoundKey (Block& s, int round) const noexcept
            {
                for (size_t i = 0; i < s.size(); ++i)
                    s[i] ^= roundKeys[(size_t) round * 16 + i];
            }

            static void shiftRows (Block& s) noexcept
            {
                Block t;

                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r)
                        t[(size_t) (4 * c + r)] = s[(size_t) (4 * ((c + r) % 4) + r)];

                s = t;
            }

            static void inverseShiftRows (Block& s) noexcept
            {
                Block t;

                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r)
                        t[(size_t) (4 * ((c + r) % 4) + r)] = s[(size_t) (4 * c + r)];

                s = t;
            }

            static void mixColumns (Block& s) noexcept
            {
                for (size_t c = 0; c < 4; ++c)
                {
                    auto* col = s.data() + 4 * c;
                    const juce::uint8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                    col[0] = (juce::uint8) (xtime (a0) ^ (xtime (a1) ^ a1) ^ a2 ^ a3);
                    col[1] = (juce::uint8) (a0 ^ xtime (a1) ^ (xtime (a2) ^ a2) ^ a3);
                    col[2] = (juce::uint8) (a0 ^ a1 ^ xtime (a2) ^ (xtime (a3) ^ a3));
                    col[3] = (juce::uint8) ((xtime (a0) ^ a0) ^ a1 ^ a2 ^ xtime (a3));
                }
            }

            static void inverseMixColumns (Block& s) noexcept
            {
                for (size_t c = 0; c < 4; ++c)
                {
                    auto* col = s.data() + 4 * c;
                    const juce::uint8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                    col[0] = (juce::uint8) (multiply (a0, 14) ^ multiply (a1, 11) ^ multiply (a2, 13) ^ multiply (a3, 9));
                    col[1] = (juce::uint8) (multiply (a0, 9) ^ multiply (a1, 14) ^ multiply (a2, 11) ^ multiply (a3, 13));
                    col[2] = (juce::uint8) (multiply (a0, 13) ^ multiply (a1, 9) ^ multiply (a2, 14) ^ multiply (a3, 11));
                    col[3] = (juce::uint8) (multiply (a0, 11) ^ multiply (a1, 13) ^ multiply (a2, 9) ^ multiply (a3, 14));
                }
            }

            std::array<juce::uint8, 4 * 4 * 15> roundKeys {};
            int rounds = 0;
        };

        void logFailure (const char* what, int code)
        {
            juce::Logger::writeToLog (juce::String (what) + juce::String (code));
        }

        void fillRandom (juce::uint8 (&vector)[profileCipher::blockSize])
        {
            // The operating system's generator: CBC needs vectors nobody can predict.
            std::random_device source;

            for (auto& b : vector)
                b = (juce::uint8) (source() & 0xff);
        }

        void xorInto (Block& target, const juce::uint8* other) noexcept
        {
            for (size_t i = 0; i < target.size(); ++i)
                target[i] ^= other[i];
        }
    }

    juce::MemoryBlock encryptProfileDataWithVector (const void* data, std::size_t numBytes, const juce::MemoryBlock& key,
                                                    const juce::uint8 (&initialisationVector)[profileCipher::blockSize])
    {
        using namespace profileCipher;

        if (! Aes::isValidKeySize (key.getSize()))
        {
            logFailure ("Failed encryption ", badKeyLength);
            return {};
        }

        const Aes aes (key);
        const auto padding = blockSize - numBytes % blockSize; // 1..16: a whole block when already aligned
        const auto cipherSize = numBytes + padding;

        juce::MemoryBlock result (blockSize + cipherSize);
        auto* out = static_cast<juce::uint8*> (result.getData());
        std::memcpy (out, initialisationVector, blockSize);

        const auto* in = static_cast<const juce::uint8*> (data);
        Block chain;
        std::memcpy (chain.data(), initialisationVector, blockSize);

        for (std::size_t offset = 0; offset < cipherSize; offset += blockSize)
        {
            Block block;

            for (std::size_t i = 0; i < blockSize; ++i)
                block[i] = offset + i < numBytes ? in[offset + i] : (juce::uint8) padding;

            xorInto (block, chain.data());
            aes.encrypt (block);
            std::memcpy (out + blockSize + offset, block.data(), blockSize);
            chain = block;
        }

        return result;
    }

    juce::MemoryBlock encryptProfileData (const void* data, std::size_t numBytes, const juce::MemoryBlock& key)
    {
        juce::uint8 vector[profileCipher::blockSize];
        fillRandom (vector);
        return encryptProfileDataWithVector (data, numBytes, key, vector);
    }

    juce::String decryptProfileData (const void* data, std::size_t numBytes, const juce::MemoryBlock& key)
    {
        using namespace profileCipher;

        const auto* bytes = static_cast<const juce::uint8*> (data);
        Block chain {};

        if (bytes != nullptr)
            std::memcpy (chain.data(), bytes, std::min (numBytes, blockSize));

        const auto cipherSize = numBytes > blockSize ? numBytes - blockSize : 0;
        const auto* cipher = bytes != nullptr ? bytes + std::min (numBytes, blockSize) : nullptr;

        auto fail = [] (int code)
        {
            logFailure ("Failed decryption ", code);
            return juce::String();
        };

        if (! Aes::isValidKeySize (key.getSize()))
            return fail (badKeyLength);

        if (cipherSize == 0)
            return fail (noSpace);

        if (cipherSize % blockSize != 0)
            return fail (badDataLength);

        const Aes aes (key);
        // One byte more than the data, kept 0, so no UTF-8 decoding can run past the end.
        juce::HeapBlock<juce::uint8> plain (cipherSize + 1, true);

        for (std::size_t offset = 0; offset < cipherSize; offset += blockSize)
        {
            Block block;
            std::memcpy (block.data(), cipher + offset, blockSize);
            aes.decrypt (block);
            xorInto (block, chain.data());
            std::memcpy (plain + offset, block.data(), blockSize);
            std::memcpy (chain.data(), cipher + offset, blockSize);
        }

        // A last byte of 0 is accepted and removes nothing; the text then ends at its first 0 byte.
        const auto padding = (std::size_t) plain[cipherSize - 1];

        if (padding > blockSize)
            return fail (badPadding);

        for (std::size_t i = 0; i < padding; ++i)
            if (plain[cipherSize - 1 - i] != padding)
                return fail (badPadding);

        const auto plainSize = cipherSize - padding;
        const auto* text = reinterpret_cast<const char*> (plain.get());
        const auto* end = static_cast<const char*> (std::memchr (text, 0, plainSize));
        const auto textSize = end != nullptr ? (std::size_t) (end - text) : plainSize;

        if (textSize > (std::size_t) std::numeric_limits<int>::max() - 1
            || ! juce::CharPointer_UTF8::isValidString (text, (int) textSize))
        {
            juce::Logger::writeToLog ("Failed decryption: the decrypted data is not UTF-8 text");
            return {};
        }

        return juce::String::fromUTF8 (text, (int) textSize);
    }
}

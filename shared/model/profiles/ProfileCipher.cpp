#include "shared/model/profiles/ProfileCipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace shared
{
    namespace
    {
        struct ContextDeleter
        {
            void operator() (EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free (context); }
        };

        using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

        const EVP_CIPHER* cipherForKey (const juce::MemoryBlock& key)
        {
            switch (key.getSize())
            {
                case 16: return EVP_aes_128_cbc();
                case 24: return EVP_aes_192_cbc();
                case 32: return EVP_aes_256_cbc();
                default: return nullptr;
            }
        }

        /** Runs AES-CBC over whole blocks (at least one), padding left to the caller; false when the
            library fails, which only running out of memory can make it do: that is reported as code 3.
        */
        bool runCipher (const EVP_CIPHER* cipher, bool encrypt, const juce::MemoryBlock& key, const juce::uint8* vector,
                        const juce::uint8* in, std::size_t numBytes, juce::uint8* out)
        {
            CipherContext context (EVP_CIPHER_CTX_new());

            if (context == nullptr || numBytes > (std::size_t) std::numeric_limits<int>::max()
                || EVP_CipherInit_ex (context.get(), cipher, nullptr, static_cast<const unsigned char*> (key.getData()),
                                      vector, encrypt ? 1 : 0) != 1
                || EVP_CIPHER_CTX_set_padding (context.get(), 0) != 1)
                return false;

            int written = 0, finalWritten = 0;

            return EVP_CipherUpdate (context.get(), out, &written, in, (int) numBytes) == 1
                && EVP_CipherFinal_ex (context.get(), out + written, &finalWritten) == 1
                && (std::size_t) (written + finalWritten) == numBytes;
        }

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
    }

    juce::MemoryBlock encryptProfileDataWithVector (const void* data, std::size_t numBytes, const juce::MemoryBlock& key,
                                                    const juce::uint8 (&initialisationVector)[profileCipher::blockSize])
    {
        using namespace profileCipher;

        const auto* cipher = cipherForKey (key);

        if (cipher == nullptr)
        {
            logFailure ("Failed encryption ", badKeyLength);
            return {};
        }

        // PKCS#7 padding, written here so that both directions treat it the same way: 1..16 bytes,
        // a whole block when the text is already aligned.
        const auto padding = blockSize - numBytes % blockSize;
        const auto cipherSize = numBytes + padding;

        juce::HeapBlock<juce::uint8> plain (cipherSize);

        if (numBytes > 0)
            std::memcpy (plain, data, numBytes);

        std::memset (plain + numBytes, (int) padding, padding);

        juce::MemoryBlock result (blockSize + cipherSize);
        auto* out = static_cast<juce::uint8*> (result.getData());
        std::memcpy (out, initialisationVector, blockSize);

        if (! runCipher (cipher, true, key, initialisationVector, plain, cipherSize, out + blockSize))
        {
            logFailure ("Failed encryption ", noSpace);
            return {};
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
        juce::uint8 vector[blockSize] {};

        if (bytes != nullptr)
            std::memcpy (vector, bytes, std::min (numBytes, blockSize));

        const auto cipherSize = numBytes > blockSize ? numBytes - blockSize : 0;
        const auto* cipherText = bytes != nullptr ? bytes + std::min (numBytes, blockSize) : nullptr;

        auto fail = [] (int code)
        {
            logFailure ("Failed decryption ", code);
            return juce::String();
        };

        const auto* cipher = cipherForKey (key);

        if (cipher == nullptr)
            return fail (badKeyLength);

        if (cipherSize == 0)
            return fail (noSpace);

        if (cipherSize % blockSize != 0)
            return fail (badDataLength);

        // One byte more than the data, kept 0, so no UTF-8 decoding can run past the end.
        juce::HeapBlock<juce::uint8> plain (cipherSize + 1, true);

        if (! runCipher (cipher, false, key, vector, cipherText, cipherSize, plain))
            return fail (noSpace);

        // Padding is checked here rather than by the library: a last byte of 0 is accepted and
        // removes nothing; the text then ends at its first 0 byte.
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

    juce::String decryptProfileData (const juce::MemoryBlock& data, const juce::MemoryBlock& key)
    {
        return decryptProfileData (data.getData(), data.getSize(), key);
    }
}

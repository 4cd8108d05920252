#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace shared
{
    /** The cipher of ".tpf" profile files (and of SoundID payloads): AES in CBC mode with PKCS#7
        padding behind a 16-byte initialisation vector. AES-256 is what the files use; 16- and 24-byte
        keys work as AES-128 and AES-192.

        Failures are logged as "Failed encryption " / "Failed decryption " followed by one of the codes
        below; neither the key nor any data is logged.
    */
    namespace profileCipher
    {
        constexpr std::size_t blockSize = 16;

        enum ResultCode
        {
            badDataLength = 1,   ///< data (ciphertext when decrypting) not a multiple of 16 bytes
            badKeyLength  = 2,   ///< key not 16, 24 or 32 bytes
            noSpace       = 3,   ///< output space too small; also an empty ciphertext
            badPadding    = 4    ///< last byte above 16, or the last n bytes not all n
        };
    }

    /** A fresh random initialisation vector followed by the padded ciphertext (16 + 16 * k bytes, where
        a text whose length is a multiple of 16 gets a whole block of padding). Empty on failure.
    */
    juce::MemoryBlock encryptProfileData (const void* data, std::size_t numBytes, const juce::MemoryBlock& key);

    /** The first 16 bytes are the vector (missing bytes count as 0), the rest the ciphertext. Gives the
        plaintext up to its first 0 byte as UTF-8 text; an empty text on failure.
    */
    juce::String decryptProfileData (const void* data, std::size_t numBytes, const juce::MemoryBlock& key);
    juce::String decryptProfileData (const juce::MemoryBlock& data, const juce::MemoryBlock& key);

    /** The same with a given vector, so that known-answer tests can check the cipher. */
    juce::MemoryBlock encryptProfileDataWithVector (const void* data, std::size_t numBytes, const juce::MemoryBlock& key,
                                                    const juce::uint8 (&initialisationVector)[profileCipher::blockSize]);
}

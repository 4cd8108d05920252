/*
 * Pins the byte format of encrypted profile data: a 16-byte vector followed by AES-CBC blocks, the
 * last of them padded with bytes that hold the padding's length. Fixed vectors go through
 * encryptProfileDataWithVector and are compared with known bytes, while the other tests use random
 * keys and mostly round trips. A failure shows only as an empty result and a log line, whose
 * number tells the causes apart. LogLines therefore has to exist before the failing call and is
 * read after it.
 */
#include "shared/model/profiles/ProfileCipher.h"

#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using namespace shared;
using tavra::test::fromHex;
using tavra::test::LogLines;
using tavra::test::makeRandomKey;

namespace
{
    // Key and vector of the AES-256 CBC example in NIST SP 800-38A (F.2.5).
    const juce::MemoryBlock nistKey = fromHex ("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    constexpr juce::uint8 nistVector[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

    // Passes the UTF-8 byte count, not the character count, and leaves out the terminating zero. A
    // euro sign counts as three bytes here.
    juce::MemoryBlock encryptText (const juce::String& text, const juce::MemoryBlock& key)
    {
        return encryptProfileData (text.toRawUTF8(), text.getNumBytesAsUTF8(), key);
    }

    // Goes through the overload that takes a pointer and a size; an empty string is the answer to
    // any failure.
    juce::String decryptBlock (const juce::MemoryBlock& block, const juce::MemoryBlock& key)
    {
        return decryptProfileData (block.getData(), block.getSize(), key);
    }
}

TEST (ProfileCipher, EncryptsTheStandardsExampleAndPadsAnAlignedTextWithAWholeBlock)
{
    // The text is 64 bytes, exactly four blocks, so the padding needs a fifth block of its own: 16
    // bytes of vector, 64 of text and 16 of padding make 96.
    const auto plain = fromHex ("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    // The standard's four ciphertext blocks, then the padding block (as OpenSSL writes it).
    const auto expected = fromHex ("000102030405060708090a0b0c0d0e0f"
                                   "f58c4c04d6e5f1ba779eabfb5f7bfbd6" "9cfc4e967edb808d679f777bc6702c7d"
                                   "39f23369a9d9bacfa530e26304231461" "b2eb05e2c39be9fcda6c19078c6a9d1b"
                                   "3f461796d6b0d6b2e0c2a72b4d80e644");

    EXPECT_EQ (encryptProfileDataWithVector (plain.getData(), plain.getSize(), nistKey, nistVector), expected);
}

TEST (ProfileCipher, EncryptsAndDecryptsAShortTextAsOpenSslDoes)
{
    // These 13 bytes leave room for three padding bytes in the single block, so the output is 16 +
    // 16 = 32 bytes.
    const juce::String text ("{\"Band\": 1.5}");
    const auto expected = fromHex ("000102030405060708090a0b0c0d0e0f" "4568f1f7fd427031b59e357e521c5600");

    EXPECT_EQ (encryptProfileDataWithVector (text.toRawUTF8(), text.getNumBytesAsUTF8(), nistKey, nistVector), expected);
    EXPECT_EQ (decryptBlock (expected, nistKey), text);
}

TEST (ProfileCipher, AMemoryBlockDecryptsAsItsBytesDoIncludingFailures)
{
    const auto key = makeRandomKey();
    const auto valid = encryptText ("{\"name\": \"ROOM A\"}", key);

    EXPECT_EQ (decryptProfileData (valid, key), "{\"name\": \"ROOM A\"}");

    LogLines log;
    // 20 bytes are the vector and 4 bytes of ciphertext, which is no whole block and gives code 1.
    // The 20-byte key in the next check is no AES key length and gives code 2.
    EXPECT_TRUE (decryptProfileData (juce::MemoryBlock (valid.getData(), 20), key).isEmpty());
    EXPECT_TRUE (decryptProfileData (valid, makeRandomKey (20)).isEmpty());
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "Failed decryption 1", "Failed decryption 2" }));
}

TEST (ProfileCipher, OutputIsTheVectorAndTheTextRoundedUpToWholeBlocksWithAtLeastOneByteOfPadding)
{
    const auto key = makeRandomKey();

    // The size is 16 for the vector plus the text rounded up to the next multiple of 16 above it.
    // So 15 bytes give 16 + 16 = 32, but 16 bytes give 16 + 32 = 48.
    for (const auto& [textLength, expectedSize] : { std::pair { 0, 32 }, { 1, 32 }, { 15, 32 }, { 16, 48 }, { 17, 48 }, { 32, 64 } })
    {
        const auto text = juce::String::repeatedString ("x", textLength);
        const auto block = encryptText (text, key);
        EXPECT_EQ ((int) block.getSize(), expectedSize) << textLength;
        EXPECT_EQ (decryptBlock (block, key), text) << textLength;
    }
}

TEST (ProfileCipher, EveryEncryptionDrawsANewVector)
{
    const auto key = makeRandomKey();
    const juce::String text ("{\"name\": \"ROOM A\"}");
    const auto first = encryptText (text, key);
    const auto second = encryptText (text, key);

    EXPECT_NE (first, second);
    // With the same key and text, CBC output differs only if the vector does, so the first 16
    // bytes are compared on their own.
    EXPECT_NE (juce::MemoryBlock (first.getData(), 16), juce::MemoryBlock (second.getData(), 16));
    EXPECT_EQ (decryptBlock (first, key), text);
    EXPECT_EQ (decryptBlock (second, key), text);
}

TEST (ProfileCipher, NonAsciiTextSurvivesTheRoundTrip)
{
    const auto key = makeRandomKey();
    // Two-, three- and four-byte sequences make this 22 characters but 28 bytes; a length counted
    // in characters would cut the text short.
    const auto text = juce::String::fromUTF8 ("{\"name\": \"Stüdio \xe2\x82\xac \xf0\x9f\x8e\xa7\"}");
    EXPECT_EQ (decryptBlock (encryptText (text, key), key), text);
}

TEST (ProfileCipher, KeysOfAes128And192WorkAndOtherLengthsFailWithCode2)
{
    for (const size_t size : { 16u, 24u })
    {
        const auto key = makeRandomKey (size);
        EXPECT_EQ (decryptBlock (encryptText ("abc", key), key), "abc") << size;
    }

    for (const size_t size : { 0u, 31u, 33u })
    {
        LogLines log;
        EXPECT_TRUE (encryptText ("abc", makeRandomKey (size)).isEmpty());
        // The text is encrypted with a valid key here, so that this line logs the decryption
        // failure alone and the log holds exactly two lines.
        EXPECT_TRUE (decryptBlock (encryptText ("abc", makeRandomKey()), makeRandomKey (size)).isEmpty());
        EXPECT_EQ (log.getLines(), juce::StringArray ({ "Failed encryption 2", "Failed decryption 2" })) << size;
    }
}

TEST (ProfileCipher, DecryptionFailuresAreLoggedWithTheirCode)
{
    const auto key = makeRandomKey();
    const auto valid = encryptText ("fifteen chars!!", key); // one block, padding byte 1

    auto withLastPlainByte = [&] (juce::uint8 newLast)
    {
        // Changing the vector changes the first plaintext block byte for byte.
        auto changed = valid;
        // CBC XORs the vector into the first decrypted block. The last plaintext byte is 1, so XOR
        // with (1 ^ 17) = 16 turns it into 17, and the ciphertext itself stays untouched.
        static_cast<juce::uint8*> (changed.getData())[15] ^= (juce::uint8) (1 ^ newLast);
        return changed;
    };

    struct Case { const char* what; juce::MemoryBlock data; int code; };
    // Code 3 means nothing follows the vector, code 1 that the rest is not whole blocks (36 - 16 =
    // 20, 31 - 16 = 15), and code 4 that the padding is wrong. For a last byte of 2 the byte
    // before it would have to be 2 as well, but it is an exclamation mark.
    const Case cases[] = {
        { "nothing at all",              {},                                      3 },
        { "a vector and no ciphertext",  juce::MemoryBlock (valid.getData(), 16), 3 },
        { "ten bytes",                   juce::MemoryBlock (valid.getData(), 10), 3 },
        { "a vector and 20 bytes",       juce::MemoryBlock (36, true),            1 },
        { "a cut-off ciphertext",        juce::MemoryBlock (valid.getData(), 31), 1 },
        { "a padding byte above 16",     withLastPlainByte (17),                  4 },
        { "padding bytes that differ",   withLastPlainByte (2),                   4 },
    };

    for (const auto& c : cases)
    {
        LogLines log;
        EXPECT_TRUE (decryptBlock (c.data, key).isEmpty()) << c.what;
        EXPECT_EQ (log.getLines(), juce::StringArray ("Failed decryption " + juce::String (c.code))) << c.what;
    }
}

TEST (ProfileCipher, ALastByteOfZeroRemovesNothingAndTheTextEndsAtItsFirstZeroByte)
{
    const auto key = makeRandomKey();
    auto block = encryptText ("fifteen chars!!", key);
    static_cast<juce::uint8*> (block.getData())[15] ^= 1; // last plaintext byte 1 becomes 0

    // A padding length of 0 is accepted, so all 16 bytes stay; the string then ends at the zero
    // behind its fifteen characters.
    EXPECT_EQ (decryptBlock (block, key), "fifteen chars!!");

    const char withZero[] = "abc\0def";
    // Subtracting 1 drops the terminator but keeps the zero in the middle, so seven bytes are
    // encrypted and the conversion to text stops after three.
    EXPECT_EQ (decryptBlock (encryptProfileData (withZero, sizeof (withZero) - 1, key), key), "abc");
}

TEST (ProfileCipher, DecryptedBytesThatAreNotUtf8GiveNoText)
{
    const auto key = makeRandomKey();
    // 0xf0 0x9f starts a four-byte sequence that never ends. Key and padding are right, so only
    // the text check can refuse these bytes.
    const unsigned char bytes[] = { 'a', 0xf0, 0x9f };
    LogLines log;

    EXPECT_TRUE (decryptBlock (encryptProfileData (bytes, sizeof (bytes), key), key).isEmpty());
    EXPECT_TRUE (log.contains ("not UTF-8"));
}

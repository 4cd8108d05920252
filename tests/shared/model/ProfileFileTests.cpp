/*
 * Writes profile trees to a temporary folder and reads them back, then gives the reader damaged,
 * oversized and unusual files. Writing turns the tree into JSON text, encrypts it if asked and
 * replaces the target; reading reverses this and builds a tree of the type passed in. A refusal
 * gives an invalid tree and a reason in the log. The flag for encryption is not stored in a plain
 * file, which is bare JSON, so the reader has to be told which kind it gets.
 */
#include "shared/model/profiles/ProfileCipher.h"
#include "shared/model/profiles/ProfileFile.h"

#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

using namespace shared;
using tavra::test::LogLines;
using tavra::test::makeRandomKey;

namespace
{
    // Covers integers, fractions, text beyond ASCII and several children of one type. Children of
    // the same type stand next to each other, because JSON groups them and a mixed order would not
    // come back the same.
    juce::ValueTree makeExport()
    {
        juce::ValueTree devices ("Devices");
        juce::ValueTree device ("Device", { { "name", "TAVRA" }, { "pid", 14 }, { "version", "1.2.3" } });
        juce::ValueTree state ("State");
        juce::ValueTree room ("RoomCorrection");

        for (int i = 0; i < 3; ++i)
            room.appendChild (juce::ValueTree ("Band", { { "index", i }, { "gain", -1.5 * i }, { "frequency", 1000.125 } }), nullptr);

        state.appendChild (room, nullptr);
        state.appendChild (juce::ValueTree ("Profiles", {}, { juce::ValueTree ("Profile", { { "index", 3 }, { "name", juce::String::fromUTF8 ("SALLE \xc3\xa9") } }) }), nullptr);
        device.appendChild (state, nullptr);
        devices.appendChild (device, nullptr);
        return devices;
    }

    // Reads the raw bytes, so line ends and padding can be compared exactly.
    juce::MemoryBlock contentsOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    class ProfileFileTest : public ::testing::Test
    {
    protected:
        tavra::test::TemporaryFolder folder;
        // Only a path until a test writes to it; AMissingFileIsRefused relies on that.
        juce::File file = folder.getChildFile ("Room A.tpf");
        juce::MemoryBlock key = makeRandomKey();
    };
}

TEST_F (ProfileFileTest, AnEncryptedFileReadsBackAsTheSameTree)
{
    const auto tree = makeExport();
    ASSERT_TRUE (writeProfileFile (tree, true, file, key));

    const auto back = readProfileFile (file, true, "Devices", key);
    EXPECT_TRUE (back.isEquivalentTo (tree)) << back.toXmlString();
}

TEST_F (ProfileFileTest, AnEncryptedFileIsAVectorAndWholeBlocksOfTheMultiLineJsonText)
{
    juce::ValueTree tree ("Devices", { { "a", 1 } });
    ASSERT_TRUE (writeProfileFile (tree, true, file, key));

    const auto bytes = contentsOf (file);
    EXPECT_EQ (bytes.getSize() % 16, 0u);
    // The text has 22 bytes, which padding brings to 32 and the vector to 48. The first line has
    // no indent, members have six spaces and the closing brace has four.
    EXPECT_EQ (decryptProfileData (bytes.getData(), bytes.getSize(), key), "{\r\n      \"a\": 1\r\n    }");
}

TEST_F (ProfileFileTest, APlainFileIsTheJsonTextWithCrLfLineEnds)
{
    juce::ValueTree tree ("Devices", { { "gain", 0.5 } });
    tree.appendChild (juce::ValueTree ("Device", { { "name", "T" } }), nullptr);
    ASSERT_TRUE (writeProfileFile (tree, false, file, key));

    // The size passed below leaves out the literal's terminating zero, as the file has none.
    const char expected[] = "{\r\n      \"gain\": 0.5,\r\n      \"Device\": {\r\n        \"name\": \"T\"\r\n      }\r\n    }";
    EXPECT_EQ (contentsOf (file), juce::MemoryBlock (expected, sizeof (expected) - 1));
    EXPECT_TRUE (readProfileFile (file, false, "Devices", key).isEquivalentTo (tree));
}

TEST_F (ProfileFileTest, AFileWrittenWithAnotherKeyIsRefused)
{
    ASSERT_TRUE (writeProfileFile (makeExport(), true, file, key));
    LogLines log;

    // A wrong key usually spoils the padding, but by chance it may pass, and then the text or JSON
    // check has to refuse. The test therefore looks for the common message and not for a
    // decryption code.
    EXPECT_FALSE (readProfileFile (file, true, "Devices", makeRandomKey()).isValid());
    EXPECT_TRUE (log.contains ("Profile file refused")) << log.joined();
}

TEST_F (ProfileFileTest, ATruncatedFileIsRefused)
{
    ASSERT_TRUE (writeProfileFile (makeExport(), true, file, key));
    const auto whole = contentsOf (file);

    // Lengths up to 16 hold no ciphertext; 20 and one byte less than the whole end inside a block.
    // Dropping 16 bytes leaves whole blocks without the padding block, so only what they decrypt
    // to can give the cut away.
    for (const size_t length : { (size_t) 0, (size_t) 10, (size_t) 16, (size_t) 20, whole.getSize() - 16, whole.getSize() - 1 })
    {
        ASSERT_TRUE (file.replaceWithData (whole.getData(), length));
        LogLines log;
        EXPECT_FALSE (readProfileFile (file, true, "Devices", key).isValid()) << length;
        EXPECT_TRUE (log.contains ("Profile file refused")) << length;
    }
}

TEST_F (ProfileFileTest, DecryptedContentThatIsNotAJsonObjectIsRefused)
{
    const char* const contents[] = { "not json at all", "[1, 2]", "{\"a\": ", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[" };

    for (const auto* text : contents)
    {
        // Encrypted with the right key, so that decryption succeeds and the refusal comes from the
        // JSON stage. "[1, 2]" is valid JSON, but the top level of a profile file has to be an
        // object.
        const auto encrypted = encryptProfileData (text, std::strlen (text), key);
        ASSERT_TRUE (file.replaceWithData (encrypted.getData(), encrypted.getSize()));
        LogLines log;

        EXPECT_FALSE (readProfileFile (file, true, "Devices", key).isValid()) << text;
        EXPECT_TRUE (log.contains ("Profile file refused")) << text;
    }
}

TEST_F (ProfileFileTest, PlainBytesThatAreNotUtf8AreRefused)
{
    // The bytes begin like a JSON object and break off inside a four-byte sequence. No decryption
    // takes place here, so the plain path needs its own UTF-8 check.
    const unsigned char bytes[] = { '{', '"', 'a', '"', ':', ' ', '"', 0xf0, 0x9f };
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));
    LogLines log;

    EXPECT_FALSE (readProfileFile (file, false, "Devices", key).isValid());
    EXPECT_TRUE (log.contains ("not UTF-8"));
}

TEST_F (ProfileFileTest, AFileAboveTheSizeLimitIsRefusedUnread)
{
    ASSERT_TRUE (file.create().wasOk());
    // Extends the empty file to one byte above the limit without writing the contents; resize_file
    // needs the file to exist, hence create() first.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) maxProfileFileSize + 1);
    LogLines log;

    EXPECT_FALSE (readProfileFile (file, true, "Devices", key).isValid());
    EXPECT_TRUE (log.contains ("larger than"));
}

TEST_F (ProfileFileTest, AFifoADeviceOrAFolderNamedLikeAProfileIsRefusedWithoutWaitingOrReading)
{
    const tavra::test::SpecialFiles special (folder.getFolder(), ".tpf");
    ASSERT_TRUE (special.made);

    for (const auto& odd : special.all())
    {
        // checkProfileFile returns the reason for a refusal, and an empty string means the file is
        // acceptable.
        EXPECT_TRUE (checkProfileFile (odd).isNotEmpty()) << odd.getFullPathName();

        // On a thread of its own: a reader that opens the FIFO for reading waits for a writer for ever.
        tavra::test::FifoRelease release (special.fifo);
        auto reading = std::async (std::launch::async, [&] { return readProfileFile (odd, true, "Devices", key).isValid(); });

        ASSERT_EQ (reading.wait_for (std::chrono::milliseconds (tavra::test::waitLimitMs)), std::future_status::ready) << odd.getFullPathName();
        EXPECT_FALSE (reading.get()) << odd.getFullPathName();
    }

    // An ordinary file with the same extension must still pass, which shows that the check goes by
    // the kind of file.
    ASSERT_TRUE (writeProfileFile (makeExport(), true, file, key));
    EXPECT_TRUE (checkProfileFile (file).isEmpty());
}

TEST_F (ProfileFileTest, AMissingFileIsRefused)
{
    LogLines log;
    EXPECT_FALSE (readProfileFile (file, true, "Devices", key).isValid());
    EXPECT_TRUE (log.contains ("no such file"));
}

TEST_F (ProfileFileTest, AFailedEncryptionLeavesTheOldFileAsItWas)
{
    ASSERT_TRUE (file.replaceWithText ("previous export"));
    LogLines log;

    // 31 bytes are no AES key length. Encryption has to come before the target is touched, or the
    // previous export would be lost.
    EXPECT_FALSE (writeProfileFile (makeExport(), true, file, makeRandomKey (31)));
    EXPECT_EQ (file.loadFileAsString(), "previous export");
    EXPECT_TRUE (log.contains ("Failed encryption 2"));
}

TEST_F (ProfileFileTest, RewritingReplacesTheFileWhole)
{
    ASSERT_TRUE (writeProfileFile (makeExport(), true, file, key));
    // This tree is much smaller than the first, so bytes left over from the longer file would make
    // the read fail.
    ASSERT_TRUE (writeProfileFile (juce::ValueTree ("Devices", { { "b", 2 } }), true, file, key));

    EXPECT_EQ ((int) readProfileFile (file, true, "Devices", key)["b"], 2);
    // Counted without and then with hidden files: one entry both times means that no temporary
    // file stays behind.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

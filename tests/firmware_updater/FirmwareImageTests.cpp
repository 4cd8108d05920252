/*
 * Builds firmware files in memory, loads them into a holder and checks the header it reads, the
 * images it hands out and the reason it gives for a refusal. Most files come from a builder with
 * adjustable layout; the refusal cases then overwrite or cut single places in the finished bytes.
 * An image is handed out as a pointer and size, which a helper copies into a vector for
 * comparison. The bounds cases come largely in pairs, one just inside the file and one just
 * outside it.
 */
#include "shared/bytes/LittleEndian.h"
#include "firmware_updater/FirmwareImage.h"
#include "tests/support/firmware/FirmwareFile.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using tavra::test::FirmwareFile;

namespace
{
    // The images differ in both length and pattern, so swapped or misplaced images cannot compare
    // equal. Together they make 137 bytes.
    FirmwareFile twoImageFile()
    {
        FirmwareFile file;
        file.images = { FirmwareFile::pattern (100, 1), FirmwareFile::pattern (37, 2) };
        return file;
    }

    // Callers pass temporary vectors and read the images afterwards, so these tests depend on the
    // holder keeping its own copy of the bytes.
    bool load (FirmwareImage& holder, const std::vector<std::uint8_t>& bytes, const juce::String& name = "update.img")
    {
        return holder.loadData (bytes.data(), bytes.size(), name);
    }

    // A null pointer, which marks the end of the images, becomes an empty vector. No accepted
    // image is empty, so the two cannot be confused.
    std::vector<std::uint8_t> image (const std::pair<const std::uint8_t*, std::uint32_t>& next)
    {
        return next.first == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t> (next.first, next.first + next.second);
    }

    // Overwrites four bytes with the lowest first and checks no bounds: `at + 4` must not exceed
    // the size.
    void put32 (std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
    {
        tavra::littleEndian::put (bytes.data() + at, value);
    }
}

TEST (FirmwareImage, AcceptsAFileAndHandsOutItsImagesInRecordOrderUntilReset)
{
    const auto file = twoImageFile();
    FirmwareImage holder;
    ASSERT_TRUE (load (holder, file.build(), "tavra-mini.img"));

    const auto* header = holder.getHeader();
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->vendorId, file.vendorId);
    EXPECT_EQ (header->productId, 0x0013);
    EXPECT_EQ (header->name, "TAVRA Mini");
    EXPECT_EQ (holder.getDisplayVersion(), "1.2.3");
    EXPECT_EQ (holder.getFileName(), "tavra-mini.img");
    EXPECT_EQ (holder.getImageCount(), 2);
    EXPECT_EQ (holder.getTotalSize(), 137u);

    EXPECT_EQ (image (holder.nextImage()), file.images[0]);
    EXPECT_EQ (image (holder.nextImage()), file.images[1]);
    // The end is stable: the second call past the last image gives nothing as well.
    EXPECT_EQ (holder.nextImage().first, nullptr) << "every image handed out";
    EXPECT_EQ (holder.nextImage().second, 0u);

    // Rewinds the handing out while the loaded file stays, so the first image comes again without
    // another load.
    holder.reset();
    EXPECT_EQ (image (holder.nextImage()), file.images[0]);
}

TEST (FirmwareImage, ReadsTheLayoutsAValidFileMayHave)
{
    struct Case
    {
        const char* what;
        // `shape` changes the builder before the bytes are made; `check` sees what the holder read
        // from them.
        std::function<void (FirmwareFile&)> shape;
        std::function<void (const FirmwareHeader&, FirmwareImage&)> check;
    };

    // The name takes what the header has beyond its first 16 bytes, so a length of 20 leaves 4 and
    // "ABCDEFGH" is read as "ABCD". The name with a zero byte is given its length, 10, because a
    // string made from the bare literal would stop at the zero. The byte E9 must come back as the
    // character U+00E9, which is C3 A9 in UTF-8.
    const std::vector<Case> cases {
        { "a header of exactly 16 bytes has no name and its records at 32",
          [] (FirmwareFile& f) { f.headerLength = 16; f.images = { { 1, 2, 3 } }; },
          [] (const FirmwareHeader& h, FirmwareImage& holder) {
              EXPECT_TRUE (h.name.isEmpty());
              // 16 bytes of magic, 16 of header and one record of 8 put the first image at 40.
              EXPECT_EQ (h.imageOffsets, (std::vector<std::uint32_t> { 40 }));
              EXPECT_EQ (image (holder.nextImage()), (std::vector<std::uint8_t> { 1, 2, 3 }));
          } },
        { "a stride of 12 leaves 4 bytes between records that are skipped",
          [] (FirmwareFile& f) { f.recordStride = 12; f.images = { { 9 }, { 8, 7 } }; },
          [] (const FirmwareHeader& h, FirmwareImage& holder) {
              EXPECT_EQ (h.imageSizes, (std::vector<std::uint32_t> { 1, 2 }));
              EXPECT_EQ (image (holder.nextImage()), (std::vector<std::uint8_t> { 9 }));
              EXPECT_EQ (image (holder.nextImage()), (std::vector<std::uint8_t> { 8, 7 }));
          } },
        { "no images is a valid file that hands out nothing",
          [] (FirmwareFile& f) { f.images = {}; },
          [] (const FirmwareHeader& h, FirmwareImage& holder) {
              EXPECT_EQ (h.imageCount, 0);
              EXPECT_EQ (holder.getTotalSize(), 0u);
              EXPECT_EQ (holder.nextImage().first, nullptr);
          } },
        { "a zero byte ends the name",
          [] (FirmwareFile& f) { f.name = std::string ("TAVRA\0Mini", 10); f.images = { { 1 } }; },
          [] (const FirmwareHeader& h, FirmwareImage&) { EXPECT_EQ (h.name, "TAVRA"); } },
        { "a name that fills its field has no zero byte",
          [] (FirmwareFile& f) { f.headerLength = 20; f.name = "ABCDEFGH"; f.images = { { 1 } }; },
          [] (const FirmwareHeader& h, FirmwareImage&) { EXPECT_EQ (h.name, "ABCD"); } },
        { "offsets are positions in the file: right after the records of H = 48, N = 1, S = 8 is 72",
          [] (FirmwareFile& f) { f.headerLength = 48; f.images = { { 5, 6 } }; },
          [] (const FirmwareHeader& h, FirmwareImage& holder) {
              // 16 + 48 + 8 = 72: the offset counts from the start of the file and not from the
              // end of the header.
              EXPECT_EQ (h.imageOffsets, (std::vector<std::uint32_t> { 72 }));
              EXPECT_EQ (image (holder.nextImage()), (std::vector<std::uint8_t> { 5, 6 }));
          } },
        { "8-bit names keep every character",
          [] (FirmwareFile& f) { f.name = "Mini\xE9"; f.images = { { 1 } }; },
          [] (const FirmwareHeader& h, FirmwareImage&) { EXPECT_EQ (h.name, juce::String (juce::CharPointer_UTF8 ("Mini\xc3\xa9"))); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FirmwareFile file;
        c.shape (file);

        FirmwareImage holder;
        // This has to stop the test, because after a refused file `getHeader` returns null and the
        // next line dereferences it.
        ASSERT_TRUE (load (holder, file.build())) << holder.getLastError();
        c.check (*holder.getHeader(), holder);
    }
}

TEST (FirmwareImage, RefusesAWrongMagicAShortHeaderLengthWhatReachesOutsideTheFileAndAnEmptyImage)
{
    struct Range
    {
        std::uint32_t offset, size;
    };

    struct Case
    {
        const char* what;
        std::function<std::vector<std::uint8_t>()> bytes;
        const char* refusal;            // null: accepted, handing out these ranges of the file
        std::vector<Range> images = {};
    };

    // Two records at 48 and 56; images at 64 (100 bytes) and 164 (37 bytes); 201 bytes in all.
    const auto valid = [] { return twoImageFile().build(); };
    // The returned function builds a new file on each call, so one case's change does not reach
    // another.
    const auto patched = [valid] (std::size_t at, std::uint32_t value) {
        return [valid, at, value] { auto b = valid(); put32 (b, at, value); return b; };
    };
    // Byte 27 holds the number of records. Raising it adds no records, so the count promises more
    // than the file has.
    const auto withCount = [valid] (std::uint8_t count) {
        return [valid, count] { auto b = valid(); b[27] = count; return b; };
    };
    const auto cut = [valid] (std::size_t size) {
        return [valid, size] { auto b = valid(); b.resize (size); return b; };
    };
    // Without images the file ends with its header, at 16 + 32 = 48. A header length of 32
    // therefore fits exactly, and 33 reaches one byte too far.
    const auto noImages = [] (std::uint32_t headerLength) {
        return [headerLength] { auto b = FirmwareFile().build(); put32 (b, 16, headerLength); return b; };
    };
    const auto file = twoImageFile();
    // The records start at 48 and 56; within a record the offset comes first and the size 4 bytes
    // later.
    const auto record0 = file.recordsStart(), record1 = record0 + 8;
    const std::uint32_t fileSize = 201;

    // Two cases guard against 32-bit arithmetic. With a stride of 0x80000000, the third record
    // starts 2 * 0x80000000 = 2^32 bytes after the first, which would wrap to 0 and seem to fit.
    // An offset of 0xFFFFFFF0 plus a size of 0x20 would wrap to 16, well inside the file. An
    // ordinary overrun is 164 + 38 = 202, one more than the 201 bytes. Overlapping or repeated
    // images are accepted, because each range is judged on its own.
    const std::vector<Case> cases {
        { "15 bytes", cut (15), "no firmware magic" },
        { "a magic that differs in its last byte", [valid] { auto b = valid(); b[15] = 'g'; return b; }, "no firmware magic" },
        { "a short header", cut (16 + 12), "header ends beyond the file" },
        { "a header length below 16", patched (16, 15), "header length below 16" },
        { "a header length past the end", patched (16, 100000), "header ends beyond the file" },
        { "a header that ends at the end of the file", noImages (32), nullptr },
        { "a header that ends a byte beyond it", noImages (33), "header ends beyond the file" },
        { "records past the end", withCount (255), "image records end beyond the file" },
        { "a record count times a stride that overflows 32 bits",
          [valid] { auto b = valid(); put32 (b, 28, 0x80000000u); b[27] = 3; return b; }, "image records end beyond the file" },
        { "a last record a byte short", cut (record1 + 7), "image records end beyond the file" },
        { "records that end at the end of the file, images beyond it", cut (record1 + 8), "image 0 ends beyond the file" },
        { "an image past the end", patched (record1 + 4, 38), "image 1 ends beyond the file" },
        { "an offset and size whose sum wraps", [=] { auto b = valid(); put32 (b, record0, 0xFFFFFFF0u); put32 (b, record0 + 4, 0x20); return b; },
          "image 0 ends beyond the file" },
        { "an image that ends at the end of the file", valid, nullptr, { { 64, 100 }, { 164, 37 } } },
        { "an image that is the whole file, magic included", [=] { auto b = valid(); put32 (b, record0, 0); put32 (b, record0 + 4, fileSize); return b; },
          nullptr, { { 0, fileSize }, { 164, 37 } } },
        { "an empty later image", patched (record1 + 4, 0), "image 1 is empty" },
        { "an empty image right at the end of the file", [=] { auto b = valid(); put32 (b, record0, fileSize); put32 (b, record0 + 4, 0); return b; },
          "image 0 is empty" },
        { "overlapping images", patched (record1, 114), nullptr, { { 64, 100 }, { 114, 37 } } },
        { "one image twice", patched (record1, 64), nullptr, { { 64, 100 }, { 64, 37 } } },
        { "a stride of 0: both records are the first", patched (28, 0), nullptr, { { 64, 100 }, { 64, 100 } } },
        { "a stride of 4: the records share four bytes",
          [] {
              FirmwareFile f;
              // The records start at 48 and 52, so the three numbers 60, 4 and 8 lie at 48, 52 and
              // 56. Read as pairs they give the ranges { 60, 4 } and { 4, 8 }, and the first image
              // begins at 60, right after them.
              f.recordStride = 4;
              f.images = { FirmwareFile::pattern (4, 3) };
              f.records = { { 60, 4 }, { 4, 8 } };     // the first size is the second offset
              return f.build();
          },
          nullptr, { { 60, 4 }, { 4, 8 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FirmwareImage holder;
        // Loading a good file first gives the holder something to lose: the checks after a refusal
        // would otherwise pass on a holder that had simply stayed empty.
        ASSERT_TRUE (load (holder, valid())) << "a previously accepted file";

        const auto bytes = c.bytes();

        if (c.refusal == nullptr)
        {
            EXPECT_TRUE (load (holder, bytes)) << holder.getLastError();
            EXPECT_EQ (holder.getImageCount(), (int) c.images.size());

            for (const auto& range : c.images)
            {
                const auto next = holder.nextImage();
                EXPECT_NE (next.first, nullptr);
                // The expected bytes are cut from the file itself, so the check covers the
                // position as well as the length, even for ranges inside the magic.
                EXPECT_EQ (image (next), std::vector<std::uint8_t> (bytes.begin() + range.offset, bytes.begin() + range.offset + range.size));
            }

            // Nothing may follow the listed ranges, which also catches an image handed out twice.
            EXPECT_EQ (holder.nextImage().first, nullptr);
            continue;
        }

        // A refusal drops the earlier file completely: header, count, images and file name go, and
        // just the reason remains.
        EXPECT_FALSE (load (holder, bytes));
        EXPECT_EQ (holder.getLastError(), c.refusal);
        EXPECT_EQ (holder.getHeader(), nullptr) << "no header is kept beside bytes it does not describe";
        EXPECT_EQ (holder.getImageCount(), 0);
        EXPECT_EQ (holder.nextImage().first, nullptr);
        EXPECT_TRUE (holder.getFileName().isEmpty());
    }
}

TEST (FirmwareImage, ReadsFilesFromDiskUpToItsSizeLimit)
{
    tavra::test::TemporaryFolder folder;
    const auto good = folder.getChildFile ("firmware.img");
    const auto bytes = twoImageFile().build();
    ASSERT_TRUE (good.replaceWithData (bytes.data(), bytes.size()));

    FirmwareImage holder;
    EXPECT_TRUE (holder.loadFile (good));
    EXPECT_EQ (holder.getFileName(), "firmware.img") << "the name without its folder";

    // A file that cannot be opened is a normal refusal with a message.
    EXPECT_FALSE (holder.loadFile (folder.getChildFile ("missing.img")));
    EXPECT_EQ (holder.getLastError(), "cannot read the file");

    // A sparse file: nothing of it is read.
    const auto huge = folder.getChildFile ("huge.img");
    // The copy begins as a valid file, so its size is what gets it refused.
    ASSERT_TRUE (good.copyFileTo (huge));
    // One byte over the limit. Growing the file this way fills it with zeros without writing them
    // out, so the test needs little disk space.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), FirmwareImage::maxFileSize + 1);
    EXPECT_FALSE (holder.loadFile (huge));
    // Only the start of the message is fixed here, so the wording after it may change without
    // breaking the test.
    EXPECT_TRUE (holder.getLastError().startsWith ("file larger than"));
}

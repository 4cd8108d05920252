#include "tests/platform/usbaudio_linux/EmulatedDeviceTest.h"

#include <gmock/gmock.h>

#include <functional>

using tavra::test::EmulatedTavraTest;
using tavra::test::EmulatedUsbAudioDevice;
using tavra::test::waitUntil;

namespace
{
    std::vector<uint8_t> pattern (size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (uint8_t) (seed + i * 7);

        return bytes;
    }

    /** A TAVRA on the bus, listed at index 0, whose firmware the driver downloads as the updater's driver
        backend asks it to: an image loaded, its download started, its status read until it ends. */
    class FirmwareDownload : public EmulatedTavraTest
    {
    protected:
        void TearDown() override
        {
            // A failed download is ended by unloading its image.
            if (driver != nullptr)
                driver->unloadFirmwareImage();

            EmulatedTavraTest::TearDown();
        }

        /** The state a started download ends in, once it has: finished or failed. */
        uint32_t waitForEnd()
        {
            uint32_t state = TUSBAUDIO_DFU_STATE_RUNNING;

            // The unit leaves its application and comes back at its port: a run takes seconds.
            waitUntil ([&]
            {
                uint64_t done = 0, total = 0;
                EXPECT_EQ (driver->getDfuStatus (state, done, total), TSTATUS_SUCCESS);
                return state != TUSBAUDIO_DFU_STATE_RUNNING;
            }, 120000);

            return state;
        }

        std::vector<uint8_t> writtenTo (int image) const
        {
            std::vector<uint8_t> bytes;

            for (const auto& block : tavra->getDfuBlocks())
                if (block.image == image)
                    bytes.insert (bytes.end(), block.data.begin(), block.data.end());

            return bytes;
        }
    };
}

TEST_F (FirmwareDownload, WritesEachImageAndSendsTheUnitBackToItsApplicationAfterTheLast)
{
    const auto first = pattern (3000, 1), second = pattern (1500, 2);

    ASSERT_EQ (driver->loadFirmwareImageFromBuffer (first.data(), (uint32_t) first.size()), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->startDfuDownload (0, 0, TUSBAUDIO_DFU_FLAG_MORE_IMAGES), TSTATUS_SUCCESS);
    ASSERT_EQ (waitForEnd(), TUSBAUDIO_DFU_STATE_FINISHED);

    uint32_t state = 0;
    uint64_t done = 0, total = 0;
    ASSERT_EQ (driver->getDfuStatus (state, done, total), TSTATUS_SUCCESS);
    EXPECT_EQ (done, first.size());
    EXPECT_EQ (total, first.size());
    EXPECT_TRUE (tavra->isInDfuMode()) << "more images follow";

    ASSERT_EQ (driver->endDfuProc(), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->unloadFirmwareImage(), TSTATUS_SUCCESS);

    // The unit is no audio device in DFU mode: the next image goes on with it, whatever the index.
    ASSERT_EQ (driver->loadFirmwareImageFromBuffer (second.data(), (uint32_t) second.size()), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->startDfuDownload (0, 1, 0), TSTATUS_SUCCESS);
    ASSERT_EQ (waitForEnd(), TUSBAUDIO_DFU_STATE_FINISHED);
    ASSERT_EQ (driver->endDfuProc(), TSTATUS_SUCCESS);

    ASSERT_EQ (driver->getDfuStatus (state, done, total), TSTATUS_SUCCESS);
    EXPECT_EQ (state, TUSBAUDIO_DFU_STATE_IDLE);
    EXPECT_EQ (writtenTo (0), first);
    EXPECT_EQ (writtenTo (1), second);

    std::vector<uint16_t> numbers;

    for (const auto& block : tavra->getDfuBlocks())
        numbers.push_back (block.blockNumber);

    EXPECT_THAT (numbers, ::testing::ElementsAre (0, 1, 2, 3, 4)) << "block numbers run on across the images";

    // Back in its application it is the same audio device at the same port.
    ASSERT_TRUE (waitUntil ([&] { return ! tavra->isInDfuMode(); }));
    TUsbAudioHandle again = 0;
    ASSERT_TRUE (waitUntil ([&] { return (again = open ("1-2")) != 0; }));
    EXPECT_EQ (instanceIdOf (again), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2");
}

TEST_F (FirmwareDownload, AFailingUnitEndsTheDownloadFailedUntilTheImageIsUnloaded)
{
    const auto image = pattern (3000, 3);
    tavra->failDfuAfterBlock (1, 7); // errVERIFY

    ASSERT_EQ (driver->loadFirmwareImageFromBuffer (image.data(), (uint32_t) image.size()), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->startDfuDownload (0, 0, 0), TSTATUS_SUCCESS);
    ASSERT_EQ (waitForEnd(), TUSBAUDIO_DFU_STATE_FAILED);
    EXPECT_EQ (driver->startDfuDownload (0, 0, 0), TSTATUS_FAILED) << "until the image is unloaded";

    ASSERT_EQ (driver->unloadFirmwareImage(), TSTATUS_SUCCESS);
    uint32_t state = 0;
    uint64_t done = 0, total = 0;
    ASSERT_EQ (driver->getDfuStatus (state, done, total), TSTATUS_SUCCESS);
    EXPECT_EQ (state, TUSBAUDIO_DFU_STATE_IDLE);
}

TEST_F (FirmwareDownload, NeedsAnImageAndAListedDevice)
{
    EXPECT_EQ (driver->startDfuDownload (0, 0, 0), TSTATUS_INVALID_PARAMETER) << "no image loaded";

    const auto image = pattern (100, 4);
    ASSERT_EQ (driver->loadFirmwareImageFromBuffer (image.data(), (uint32_t) image.size()), TSTATUS_SUCCESS);
    EXPECT_EQ (driver->startDfuDownload (5, 0, 0), TSTATUS_INVALID_INDEX);
}

//==============================================================================
namespace
{
    /** How a file for the TAVRA at 1-2 ends after its first image left the unit in DFU mode for the next. */
    struct FileEnd
    {
        const char* what;
        std::function<void (UacLib::UsbAudioDriver&)> end;
    };

    void PrintTo (const FileEnd& c, std::ostream* os)    { *os << c.what; }

    class AfterAFileEndedPartWay : public FirmwareDownload, public ::testing::WithParamInterface<FileEnd>
    {
    protected:
        /** The driver's index of the unit at a port in a new enumeration. */
        uint32_t indexOf (const std::string& sysName)
        {
            EXPECT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);

            for (uint32_t index = 0; index < driver->getDeviceCount(); ++index)
            {
                TUsbAudioHandle h = 0;

                if (driver->openDeviceByIndex (index, h) != TSTATUS_SUCCESS)
                    continue;

                const auto matches = instanceIdOf (h).endsWith ("\\" + juce::String (sysName));
                driver->closeDevice (h);

                if (matches)
                    return index;
            }

            ADD_FAILURE() << "no unit listed at " << sysName;
            return 1000;
        }
    };
}

TEST_P (AfterAFileEndedPartWay, TheNextFileGoesWholeToTheUnitItNamesAndNothingToTheWaitingOne)
{
    EmulatedUsbAudioDevice::Settings settings;
    settings.serialNumber = "TAV0000002";
    const auto second = plug ("1-3", settings);
    ASSERT_NE (second, nullptr);

    const auto first = pattern (3000, 1);
    ASSERT_EQ (driver->loadFirmwareImageFromBuffer (first.data(), (uint32_t) first.size()), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->startDfuDownload (indexOf ("1-2"), 0, TUSBAUDIO_DFU_FLAG_MORE_IMAGES), TSTATUS_SUCCESS);
    ASSERT_EQ (waitForEnd(), TUSBAUDIO_DFU_STATE_FINISHED);
    ASSERT_EQ (driver->endDfuProc(), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->unloadFirmwareImage(), TSTATUS_SUCCESS);
    ASSERT_TRUE (tavra->isInDfuMode());

    GetParam().end (*driver);

    // The updater's next upgrade, chosen for the unit at 1-3 (the one at 1-2 is no audio device now).
    const auto image = pattern (2000, 9);
    const auto index = indexOf ("1-3");
    ASSERT_EQ (driver->loadFirmwareImageFromBuffer (image.data(), (uint32_t) image.size()), TSTATUS_SUCCESS);
    ASSERT_EQ (driver->startDfuDownload (index, 0, 0), TSTATUS_SUCCESS);
    EXPECT_EQ (waitForEnd(), TUSBAUDIO_DFU_STATE_FINISHED);
    EXPECT_EQ (driver->endDfuProc(), TSTATUS_SUCCESS);

    std::vector<uint8_t> written;

    for (const auto& block : second->getDfuBlocks())
        written.insert (written.end(), block.data.begin(), block.data.end());

    EXPECT_EQ (written, image) << "the unit named gets every byte";
    EXPECT_EQ (writtenTo (0), first) << "the waiting unit gets none of them";
    EXPECT_TRUE (writtenTo (1).empty());
    // Back in its application and on the bus again before the test lets it go.
    EXPECT_TRUE (waitUntil ([&] { return ! second->isInDfuMode(); }, 120000)) << "sent back to its application";
    EXPECT_TRUE (waitUntil ([&] { return open ("1-3") != 0; }, 120000));
}

INSTANTIATE_TEST_SUITE_P (
    EveryWay, AfterAFileEndedPartWay,
    ::testing::Values (
        FileEnd { "an empty image refused", [] (auto& d) {
            const uint8_t none = 0;
            EXPECT_EQ (d.loadFirmwareImageFromBuffer (&none, 0), TSTATUS_INVALID_PARAMETER);
        } },
        FileEnd { "a start without an image", [] (auto& d) { EXPECT_EQ (d.startDfuDownload (0, 1, 0), TSTATUS_INVALID_PARAMETER); } },
        FileEnd { "a new file begun without a word", [] (auto&) {} }),
    [] (const auto& info) {
        return std::string (info.index == 0 ? "AnEmptyImageRefused" : info.index == 1 ? "AStartWithoutAnImage" : "ANewFileBegun");
    });

/*
 * Runs the libusb firmware backend against emulated DFU devices on a umockdev bus and checks what
 * reached each device. The fixture owns the bus, the emulated clock and the backend; a test plugs
 * in devices, picks one from the backend's list, runs an upgrade and then reads the device's
 * recorded blocks and requests. Waits of the backend only advance the emulated clock, which also
 * lets devices that changed mode re-enumerate, so long timeouts cost little real time.
 * Parameterized suites repeat this for injected faults and for pairs of known models.
 */
#include "firmware_updater/FirmwareProducts.h"
#include "firmware_updater/LibUSBInterface.h"
#include "tests/support/firmware/FirmwareFile.h"
#include "tests/support/usb/EmulatedDfuDevice.h"
#include "tests/firmware_updater/umockdev/EmulatedTime.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/usb/EmulatedUsbBus.h"

#include <libusb-1.0/libusb.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

using tavra::test::ControlTransfer;
using tavra::test::EmulatedDfuDevice;
using tavra::test::EmulatedTime;
using tavra::test::EmulatedUsbBus;
using tavra::test::FirmwareFile;

namespace
{
    constexpr std::uint16_t maker = tavra::build::makerVendorId;
    // Request numbers as they appear in the recorded transfers; standardDetach is here only to
    // check that it is not sent.
    constexpr std::uint8_t dnload = 1, getStatus = 3, standardDetach = 0, detach = 0xF2, returnToApplication = 0xF3,
                           selectImage = 0xF4;

    // Long enough for a loaded or sanitizer build: each wait ends as soon as its condition holds.
    constexpr int patienceMs = 60000;

    // Keeps the order of arrival, so the result can be compared with an expected sequence.
    std::vector<ControlTransfer> only (const std::vector<ControlTransfer>& requests, std::uint8_t request)
    {
        std::vector<ControlTransfer> out;

        for (const auto& r : requests)
            if (r.request == request)
                out.push_back (r);

        return out;
    }

    // The caller must keep from + length within the vector; nothing is clamped here.
    std::vector<std::uint8_t> slice (const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t length)
    {
        return { bytes.begin() + static_cast<long> (from), bytes.begin() + static_cast<long> (from + length) };
    }

    /** The backend over an emulated bus whose time passes only when the backend waits. */
    class DfuBackendOnEmulatedBus : public ::testing::Test
    {
    protected:
        // After a skip the test body does not run but TearDown() still does; it copes with the
        // null pointers, and both its counts are 0.
        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            bus = std::make_unique<EmulatedUsbBus>();
            // The clock keeps a reference to the bus, so the bus has to exist first.
            time = std::make_unique<EmulatedTime> (*bus);
        }

        void TearDown() override
        {
            // The order matters: a running upgrade uses the clock, and the clock uses the bus. The
            // completions are compared only after this, when no further one can arrive from the
            // backend.
            backend.reset(); // waits for a run that is still going
            EXPECT_EQ (completions->load(), upgradesStarted) << "one completion per started upgrade";
            time.reset();
            bus.reset();
        }

        // A device must be both on the bus and followed by the clock; without the second its mode
        // switches would never show up as a replug.
        std::shared_ptr<EmulatedDfuDevice> plug (const std::string& sysName, std::uint8_t devnum,
                                                 EmulatedDfuDevice::Settings settings = {})
        {
            auto device = std::make_shared<EmulatedDfuDevice> (settings);
            bus->plug (sysName, devnum, device);
            time->follow (sysName, device);
            return device;
        }

        static LibUSBInterface::Limits testLimits()
        {
            LibUSBInterface::Limits limits;
            // Few enough polls that a device which stays busy ends its run soon; the other limits
            // keep their defaults.
            limits.maxPollsPerWait = 50;
            return limits;
        }

        LibUSBInterface& getBackend (LibUSBInterface::Limits limits = testLimits())
        {
            // The limits count only in the call that creates the backend. A test with limits of
            // its own must make that call before list() or listed(), which would create it with
            // testLimits().
            if (backend == nullptr)
                backend = std::make_unique<LibUSBInterface> (*time, limits);

            return *backend;
        }

        std::vector<DfuDeviceInfo> list()
        {
            std::vector<DfuDeviceInfo> devices;
            // A fresh scan each time, so that devices plugged, unplugged or switched since the
            // last call are taken into account.
            getBackend().rescan();
            getBackend().getDevices (devices);
            return devices;
        }

        // Finds a device by its ports below the root: { 2 } is the one plugged in as "1-2". Each
        // call scans again, so the result reflects the device's present mode.
        DfuDeviceInfo listed (std::vector<std::uint8_t> portPath)
        {
            for (const auto& d : list())
                if (d.portPath == portPath)
                    return d;

            ADD_FAILURE() << "no device listed at that port";
            // The failure is not fatal, so the test goes on with an empty entry.
            return {};
        }

        std::unique_ptr<FirmwareImage> makeImage (const FirmwareFile& file)
        {
            auto image = std::make_unique<FirmwareImage>();
            const auto bytes = file.build();
            // Only an EXPECT, because the fatal ASSERT macros need a function that returns void.
            EXPECT_TRUE (image->loadData (bytes.data(), bytes.size(), "firmware.img")) << image->getLastError();
            return image;
        }

        /** Runs one upgrade to its end and returns its result. */
        int upgrade (FirmwareImage& image, const DfuDeviceInfo& device)
        {
            // What the callback needs is shared and captured by value: after a timeout this
            // function returns while the run may still be going, and its completion must not touch
            // dead locals.
            auto done = std::make_shared<std::promise<int>>();
            auto future = done->get_future();
            auto total = completions;
            auto once = std::make_shared<std::atomic<int>> (0);

            if (! getBackend().upgrade (image, device, [done, total, once] (int result) {
                    ++*total;

                    // A second set_value() would throw. A repeated completion is therefore kept
                    // from the promise but still counted, and TearDown() reports it.
                    if (once->fetch_add (1) == 0)
                        done->set_value (result);
                }, &progress))
            {
                ADD_FAILURE() << "the upgrade did not start";
                // No test here expects a result of 1, so it cannot pass for a real outcome.
                return 1;
            }

            // Counted only once the backend has accepted the run, as a refused one owes no
            // completion.
            ++upgradesStarted;

            if (future.wait_for (std::chrono::milliseconds (patienceMs)) != std::future_status::ready)
            {
                ADD_FAILURE() << "the upgrade never ended";
                return 1;
            }

            return future.get();
        }

        std::unique_ptr<EmulatedUsbBus> bus;
        std::unique_ptr<EmulatedTime> time;
        std::unique_ptr<LibUSBInterface> backend;
        // A run writes here through a pointer, and members are destroyed in reverse order, so this
        // would go before the backend; that is one reason why TearDown() resets the backend
        // explicitly.
        std::atomic<double> progress { 0.0 };
        // Shared with the callbacks, which may hold it longer than the fixture lives.
        std::shared_ptr<std::atomic<int>> completions = std::make_shared<std::atomic<int>> (0);
        int upgradesStarted = 0;
        tavra::test::LogCapture log;
    };

    // The first image ends in a short block and the second on a full one. With 256 bytes they are
    // 522 and 512 long, which makes 3 + 2 = 5 blocks, the count that marks a complete write in the
    // tests below.
    FirmwareFile twoImages (std::size_t transferSize)
    {
        FirmwareFile file;
        file.images = { FirmwareFile::pattern (2 * transferSize + 10, 1), FirmwareFile::pattern (2 * transferSize, 2) };
        return file;
    }
}

// Four devices are plugged in and two must be listed: the one with a foreign vendor id and the one
// without DFU are left out.
TEST_F (DfuBackendOnEmulatedBus, ListsEachUnitOfTheMakerOnceWithItsModelNameAndVersion)
{
    plug ("1-2", 5);
    plug ("1-3", 6, { .inDfuMode = true, .product = "Mini Updater" }); // two DFU settings, one unit
    plug ("1-4", 7, { .vendorId = 0x1234 });
    bus->plug ({ "1-5", 8 }); // the maker's, but without a DFU interface

    const auto devices = list();
    ASSERT_EQ (devices.size(), 2u);

    const auto application = listed ({ 2 });
    EXPECT_EQ (application.vendorId, maker);
    EXPECT_EQ (application.productId, 0x0013);
    EXPECT_EQ (application.manufacturer, "Maronel");
    EXPECT_EQ (application.product, "TAVRA Mini") << "the model's name, not the device's product string";
    EXPECT_EQ (application.version, "1.0.2");
    EXPECT_EQ (application.backendKind, DfuDeviceInfo::usbDfuBackend);
    EXPECT_EQ (application.deviceIndex, -1);
    EXPECT_EQ (application.busNumber, 1);

    // This unit started in DFU mode, so it enumerates with its DFU-mode id rather than 0x0013.
    const auto bootLoader = listed ({ 3 });
    EXPECT_EQ (bootLoader.productId, 0x1013);
    EXPECT_EQ (bootLoader.product, "Mini Updater") << "no model name for the id: the device's own";
}

// Follows one complete run from the application through detach, both images and the return,
// comparing the data as well as the order of requests.
TEST_F (DfuBackendOnEmulatedBus, WritesATwoImageFileBlockByBlockAndSendsTheDeviceBackToItsApplication)
{
    const auto device = plug ("1-2", 5, { .transferSize = 256 });
    const auto file = twoImages (256);
    auto image = makeImage (file);

    EXPECT_EQ (upgrade (*image, listed ({ 2 })), 0);

    const auto& first = file.images[0];
    const auto& second = file.images[1];
    const auto blocks = device->getBlocks();
    // Fatal, because the loop below indexes the expected list by the number of blocks.
    ASSERT_EQ (blocks.size(), 5u);

    // Image, block number and data. The second image starts at block 3, not at 0 again.
    const std::vector<std::tuple<int, std::uint16_t, std::vector<std::uint8_t>>> expected {
        { 0, 0, slice (first, 0, 256) }, { 0, 1, slice (first, 256, 256) }, { 0, 2, slice (first, 512, 10) },
        { 1, 3, slice (second, 0, 256) }, { 1, 4, slice (second, 256, 256) },
    };

    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (blocks[i].image, std::get<0> (expected[i]));
        EXPECT_EQ (blocks[i].blockNumber, std::get<1> (expected[i]));
        EXPECT_EQ (blocks[i].data, std::get<2> (expected[i]));
    }

    const auto requests = device->getClassRequests();
    std::vector<std::pair<std::uint16_t, std::uint16_t>> downloads; // block number, length

    // The empty packets that end an image show up here but not in getBlocks(). Each carries the
    // next free number without using it up: { 3, 0 } ends the first image and { 3, 256 } starts
    // the second.
    for (const auto& r : only (requests, dnload))
        downloads.emplace_back (r.value, r.length);

    EXPECT_EQ (downloads, (std::vector<std::pair<std::uint16_t, std::uint16_t>> {
                              { 0, 256 }, { 1, 256 }, { 2, 10 }, { 3, 0 }, { 3, 256 }, { 4, 256 }, { 5, 0 } }))
        << "a completion packet after each image, numbers running on across images";

    const auto selections = only (requests, selectImage);
    ASSERT_EQ (selections.size(), 2u);
    EXPECT_EQ (selections[0].value, 0);
    EXPECT_EQ (selections[1].value, 1);
    EXPECT_EQ (selections[1].index, 0);

    EXPECT_EQ (only (requests, detach).size(), 1u);
    EXPECT_TRUE (only (requests, standardDetach).empty()) << "the standard DFU_DETACH is never sent";
    // Nothing may follow the return, not even a status poll.
    EXPECT_EQ (requests.back().request, returnToApplication);
    EXPECT_TRUE (log.contains ("Image 1 finished upgrading!"));

    // The device changed mode when the request arrived; this lets the bus catch up, as no wait of
    // the backend has to follow the last request.
    time->reenumerate();
    EXPECT_FALSE (device->isInDfuMode()) << "back in its application";
    EXPECT_DOUBLE_EQ (progress.load(), 1.0);
    // 522 bytes is the size of the first image, so the same holder can be used for another run.
    EXPECT_EQ (image->nextImage().second, first.size()) << "the holder starts at its first image again";
}

// Writes the same 300 bytes to two devices with one backend, the larger transfer size first, so
// that a size kept from the first run would show in the second.
TEST_F (DfuBackendOnEmulatedBus, TakesTheTransferSizeOfEachRunFromItsOwnDevice)
{
    const auto large = plug ("1-2", 5, { .transferSize = 256 });
    // Already in DFU mode, no transfer size of its own and the functional descriptor only on request.
    const auto small = plug ("1-3", 6, { .maxPacketSize0 = 64, .transferSize = 0, .inDfuMode = true,
                                         .functionalDescriptorInConfiguration = false });
    FirmwareFile file;
    file.images = { FirmwareFile::pattern (300, 3) };
    auto image = makeImage (file);

    ASSERT_EQ (upgrade (*image, listed ({ 2 })), 0);
    ASSERT_EQ (upgrade (*image, listed ({ 3 })), 0);

    const auto sizes = [] (const std::shared_ptr<EmulatedDfuDevice>& d) {
        std::vector<std::size_t> out;

        for (const auto& b : d->getBlocks())
            out.push_back (b.data.size());

        return out;
    };

    // 300 bytes split into 256 + 44 for the first device, and into 4 x 64 + 44 for the second,
    // whose transfer size of 0 makes the backend use the packet size of endpoint 0.
    EXPECT_EQ (sizes (large), (std::vector<std::size_t> { 256, 44 }));
    EXPECT_EQ (sizes (small), (std::vector<std::size_t> { 64, 64, 64, 64, 44 })) << "its packet size, not the last run's";
    EXPECT_TRUE (only (small->getClassRequests(), detach).empty()) << "a device in DFU mode is not detached";
}

// One device stalls the status request in its application, so its state has to be assumed. The
// other has attribute bit 0x08 set (0x0D contains it) and changes mode on the detach request
// itself, with no reset needed.
TEST_F (DfuBackendOnEmulatedBus, LeavesTheApplicationOfEveryKindOfRunTimeDevice)
{
    const auto stalls = plug ("1-2", 5, { .stallsStatusInApplication = true });
    const auto detachesItself = plug ("1-3", 6, { .attributes = 0x0D });
    auto image = makeImage (twoImages (256));

    EXPECT_EQ (upgrade (*image, listed ({ 2 })), 0);
    EXPECT_TRUE (log.contains ("Device does not implement get_status, assuming appIDLE"));
    EXPECT_EQ (stalls->getBlocks().size(), 5u);

    EXPECT_EQ (upgrade (*image, listed ({ 3 })), 0);
    EXPECT_TRUE (log.contains ("Device will detach and reattach..."));
    EXPECT_EQ (detachesItself->getBlocks().size(), 5u);
}

// Both units have the same ids and names, so only the port tells them apart.
TEST_F (DfuBackendOnEmulatedBus, WritesOnlyToTheUnitTheUserSelected)
{
    const auto left = plug ("1-2", 5);
    const auto right = plug ("1-3", 6);
    auto image = makeImage (twoImages (256));

    // Each in turn, so that neither can be the one that is found first anyway.
    EXPECT_EQ (upgrade (*image, listed ({ 3 })), 0);
    EXPECT_EQ (right->getBlocks().size(), 5u);
    EXPECT_TRUE (left->getClassRequests().empty()) << "a unit with the same ids is left alone";

    // Brings the first unit back on the bus in its application before the second run, so that two
    // equal units are present again.
    time->reenumerate();
    // This unit already has requests from its own run, so the second run is checked by an
    // unchanged count instead of an empty list.
    const auto rightRequests = right->getClassRequests().size();

    EXPECT_EQ (upgrade (*image, listed ({ 2 })), 0);
    EXPECT_EQ (left->getBlocks().size(), 5u);
    EXPECT_EQ (right->getClassRequests().size(), rightRequests);
}

TEST_F (DfuBackendOnEmulatedBus, FailsWhenTheSelectedUnitIsGone)
{
    plug ("1-2", 5);
    const auto other = plug ("1-3", 6);
    auto image = makeImage (twoImages (256));
    // Taken while the unit is still there; the run later gets this outdated entry, as it would
    // from a user who unplugs after selecting.
    const auto selected = listed ({ 2 });

    bus->unplug ("1-2");

    // The removal reaches libusb a moment later; until then the unit would only fail to open.
    const auto gone = [&]
    {
        // Every try scans again, since one early scan could still find the removed unit.
        const auto devices = list();
        return std::none_of (devices.begin(), devices.end(), [] (const auto& d) { return d.portPath == std::vector<std::uint8_t> { 2 }; });
    };

    ASSERT_TRUE (tavra::test::pumpMessagesUntil (gone, patienceMs));
    EXPECT_EQ (upgrade (*image, selected), -1);
    // The remaining unit has the same ids, and must not be taken as a replacement.
    EXPECT_TRUE (other->getClassRequests().empty());
}

TEST_F (DfuBackendOnEmulatedBus, WritesNoOtherUnitThatTookTheChosenOnesPortInItsApplication)
{
    plug ("1-2", 5);
    // The entry describes the first unit, while the port soon belongs to another one.
    const auto chosen = listed ({ 2 });
    bus->unplug ("1-2");

    // Another unit of the maker at that port, its id one no model claims and its name the image's model.
    const auto stranger = plug ("1-2", 9, { .productId = 0x7013, .dfuProductId = 0x7113, .product = "TAVRA Mini" });
    // Waits until the new unit alone is listed; otherwise the run could fail merely because the
    // old one no longer opens, and the test would prove nothing.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { const auto d = list(); return d.size() == 1 && d[0].productId == 0x7013; }, patienceMs));

    auto image = makeImage (twoImages (256));
    EXPECT_EQ (upgrade (*image, chosen), -1);
    EXPECT_TRUE (stranger->getClassRequests().empty()) << "only the chosen unit, or it in DFU mode, is written";
}

// The device accepts the detach but then leaves the bus for good, so the search after the wait
// finds nothing at its port.
TEST_F (DfuBackendOnEmulatedBus, FailsWhenTheUnitDoesNotComeBackAfterItsDetach)
{
    const auto device = plug ("1-2", 5, { .returnsAfterDetach = false });
    auto image = makeImage (twoImages (256));

    EXPECT_EQ (upgrade (*image, listed ({ 2 })), -1);
    EXPECT_TRUE (log.contains ("Lost device after RESET?"));
    // The loss comes before any download, so no block may have been recorded.
    EXPECT_TRUE (device->getBlocks().empty());
}

// A boot loader may enumerate with a product id of its own: the unit is known by its product string then.
TEST_F (DfuBackendOnEmulatedBus, FindsAndWritesAUnitWhoseDfuModeIdIsNotTheImagesByItsProductString)
{
    // Both units use the id 0x7013 in DFU mode, which no model claims. The first has to be found
    // again after its detach, while the second is already in DFU mode and is judged by its name
    // alone from the start.
    const auto inApplication = plug ("1-2", 5, { .dfuProductId = 0x7013, .product = "TAVRA Mini" });
    const auto inDfuMode = plug ("1-3", 6, { .dfuProductId = 0x7013, .inDfuMode = true, .product = "TAVRA Mini" });
    auto image = makeImage (twoImages (256));

    EXPECT_EQ (upgrade (*image, listed ({ 2 })), 0) << "found again after its detach";
    EXPECT_EQ (inApplication->getBlocks().size(), 5u);
    // Checked before the second run, so it speaks only for the search after the detach.
    EXPECT_FALSE (log.contains ("Lost device after RESET?"));

    EXPECT_EQ (upgrade (*image, listed ({ 3 })), 0);
    EXPECT_EQ (inDfuMode->getBlocks().size(), 5u);
}

// "TAVRA" is part of "TAVRA Mini": neither model's image goes to the other, in either mode.
TEST_F (DfuBackendOnEmulatedBus, NeverWritesOneModelsImageToAnotherWhateverTheImageIsNamed)
{
    // Each case pairs a unit with the id and name of an image that must be refused. Units that
    // leave out their ids are a TAVRA Mini, 0x0013 or 0x1013 in DFU mode.
    struct Case { const char* what; EmulatedDfuDevice::Settings unit; std::uint16_t imageId; const char* imageName; };
    const EmulatedDfuDevice::Settings tavra { .productId = 0x000E, .dfuProductId = 0x100E, .product = "TAVRA" };
    auto tavraInDfuMode = tavra;
    tavraInDfuMode.inDfuMode = true;

    const Case cases[] {
        { "a TAVRA image, a TAVRA Mini in DFU mode", { .inDfuMode = true, .product = "TAVRA Mini" }, 0x000E, "TAVRA" },
        { "a TAVRA image, a TAVRA Mini in its application", { .product = "TAVRA Mini" }, 0x000E, "TAVRA" },
        { "a TAVRA Mini image, a TAVRA in DFU mode", tavraInDfuMode, 0x0013, "TAVRA Mini" },
        { "a TAVRA Mini image, a TAVRA in its application", tavra, 0x0013, "TAVRA Mini" },
        { "an image named after part of the unit's name", { .inDfuMode = true, .product = "TAVRA Mini Updater" }, 0x000E, "Mini" },
        { "an unnamed image", { .inDfuMode = true, .product = "TAVRA Mini Updater" }, 0x000E, "" },
    };

    std::uint8_t devnum = 5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The port follows from the device number, 5 giving port 2 and 10 giving port 7. Earlier
        // units stay plugged in, so each case needs a port and a number of its own.
        const auto port = static_cast<std::uint8_t> (devnum - 3);
        const auto device = plug ("1-" + std::to_string (port), devnum++, c.unit);
        auto file = twoImages (256);
        file.productId = c.imageId;
        file.name = c.imageName;
        auto image = makeImage (file);

        EXPECT_EQ (upgrade (*image, listed ({ port })), -1);
        // Even a status poll or a detach would count: the refusal has to come from descriptors and
        // strings alone.
        EXPECT_TRUE (device->getClassRequests().empty()) << "nothing sent to a unit the image is not for";
    }
}

// Covers an image holder that loads but contains no images: the run fails, yet a device in DFU
// mode is not left there.
TEST_F (DfuBackendOnEmulatedBus, SendsAFileWithoutImagesNothingButTheReturnToItsApplication)
{
    const auto device = plug ("1-2", 5, { .inDfuMode = true });
    FirmwareFile file;
    auto image = makeImage (file);

    EXPECT_EQ (upgrade (*image, listed ({ 2 })), -1);
    EXPECT_TRUE (device->getBlocks().empty());
    EXPECT_EQ (device->getClassRequests().back().request, returnToApplication);
    // The emulated clock starts at 0, so this shows that the backend waited at least 1000 ms
    // during the run.
    EXPECT_GE (time->now(), 1000) << "after its second";
}

TEST_F (DfuBackendOnEmulatedBus, LeavesDevicesOfTheDriverToTheDriverBackend)
{
    plug ("1-2", 5);
    auto image = makeImage (twoImages (256));
    auto device = listed ({ 2 });
    // The entry is otherwise that of a real, listed device, so only its backend kind can be the
    // reason for the refusal.
    device.backendKind = DfuDeviceInfo::driverBackend;

    EXPECT_FALSE (getBackend().handles (device));
    // Calls the backend directly rather than through the fixture's upgrade(), which reports a
    // refused start as a failure. No run is counted, so TearDown() expects no completion either.
    EXPECT_FALSE (getBackend().upgrade (*image, device, [] (int) { ADD_FAILURE() << "no run, no completion"; }, &progress));
}

//==============================================================================
namespace
{
    // One fault, how to inject it, and what the run must return and leave behind.
    struct Failure
    {
        const char* what;
        std::function<void (EmulatedDfuDevice&)> inject;
        int result;
        // Counts what the device recorded: a block that stalls or meets an unplugged device is not
        // included, one that fails afterwards is.
        std::size_t blocksWritten;
        // Starting in DFU mode leaves out the detach, so the injected fault is the first thing to
        // go wrong.
        EmulatedDfuDevice::Settings settings = { .inDfuMode = true };
        LibUSBInterface::Limits limits = { 3, 50, 30 * 60 * 1000 };
    };

    // GoogleTest finds this through the parameter's namespace and prints the text instead of the
    // raw bytes of the struct.
    void PrintTo (const Failure& f, std::ostream* os)    { *os << f.what; }

    class DfuBackendFailure : public DfuBackendOnEmulatedBus,
                              public ::testing::WithParamInterface<Failure>
    {
    };
}

// After a failed run the device must not be told to return to its application, and the progress
// must stay short of complete.
TEST_P (DfuBackendFailure, EndsTheRunWithItsResultWithoutSendingTheDeviceBack)
{
    const auto& failure = GetParam();
    const auto device = plug ("1-2", 5, failure.settings);
    failure.inject (*device);
    // Has to come before listed(), which would otherwise create the backend with the fixture's own
    // limits.
    getBackend (failure.limits);
    auto image = makeImage (twoImages (256));

    EXPECT_EQ (upgrade (*image, listed ({ 2 })), failure.result);
    EXPECT_EQ (device->getBlocks().size(), failure.blocksWritten);
    EXPECT_TRUE (only (device->getClassRequests(), returnToApplication).empty());
    EXPECT_LT (progress.load(), 1.0);
}

// All faults hit block 1, the second of the first image, so 1 or 2 blocks are recorded depending
// on whether the device takes it. An error state with status 0 ends in 6, while a nonzero status
// ends in -1. The last busy case raises the middle limit to 1000000, so with polls of 1000 ms the
// run's time of 60 * 1000 is reached first, after some 60 polls.
INSTANTIATE_TEST_SUITE_P (
    EveryFault, DfuBackendFailure,
    ::testing::Values (
        Failure { "a stall mid-way", [] (auto& d) { d.stallBlock (1); }, LIBUSB_ERROR_PIPE, 1 },
        Failure { "dfuERROR after a block", [] (auto& d) { d.failAfterBlock (1, 0); }, 6, 2 },
        Failure { "an error status after a block", [] (auto& d) { d.failAfterBlock (1, 3); }, -1, 2 },
        Failure { "a device that never leaves busy", [] (auto& d) { d.stayBusyAfterBlock (1); }, LIBUSB_ERROR_TIMEOUT, 2 },
        Failure { "a device busy past the run's time", [] (auto& d) { d.stayBusyAfterBlock (1); }, LIBUSB_ERROR_TIMEOUT, 2,
                  { .pollTimeoutMs = 1000, .inDfuMode = true }, { 3, 1000000, 60 * 1000 } },
        Failure { "a device unplugged mid-download", [] (auto& d) { d.unplugAtBlock (1); }, LIBUSB_ERROR_NO_DEVICE, 1 }),
    [] (const auto& info) {
        // Test names may hold only letters, digits and underscores: "a stall mid-way" becomes
        // "a_stall_mid_way", and whatever else is not allowed is dropped.
        auto name = juce::String (info.param.what).replaceCharacters (" -'", "___").retainCharacters (
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
        return name.toStdString();
    });

//==============================================================================
namespace
{
    /** An image of one known model (by index in the model table) and the units of another. */
    class EveryModelPair : public DfuBackendOnEmulatedBus,
                           public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>>
    {
    protected:
        static const FirmwareProducts::DisplayName& model (std::size_t index)    { return kModelDisplayNames[index]; }

        // Looks up the id that a model's boot loader enumerates with; 0 means that the table has
        // no entry for the model.
        static std::uint16_t dfuModeIdOf (std::uint16_t applicationId)
        {
            for (const auto& entry : kModelDfuModeIds)
                if (entry.applicationId == applicationId)
                    return entry.dfuModeId;

            return 0;
        }
    };
}

// Builds eight units of one model, two with their own ids and six with unknown DFU-mode ids, and
// offers each an image of the other parameter's model. Only when both parameters name the same
// model may anything be written.
TEST_P (EveryModelPair, WritesAnImageOnlyToUnitsOfItsOwnModelInEitherModeHoweverTheyAreNamed)
{
    const auto& image = model (std::get<0> (GetParam()));
    const auto& unit = model (std::get<1> (GetParam()));
    // Decided by the product id, not by the name, since the units below carry misleading names on
    // purpose.
    const auto sameModel = image.productId == unit.productId;
    const juce::String unitName (unit.name);

    struct Unit { std::string what; EmulatedDfuDevice::Settings settings; };
    const EmulatedDfuDevice::Settings base { .productId = unit.productId, .dfuProductId = dfuModeIdOf (unit.productId) };
    std::vector<Unit> units;

    // Its own ids, named after the image's model.
    for (const auto inDfuMode : { false, true })
    {
        auto settings = base;
        settings.inDfuMode = inDfuMode;
        // For two different models this is a false name: the known id has to outweigh it, or the
        // image would go to the wrong unit.
        settings.product = image.name;
        units.push_back ({ inDfuMode ? "in DFU mode" : "in its application", settings });
    }

    // A boot loader of an id no model claims, which spells its model's name its own way.
    std::uint16_t unclaimed = 0x7001;

    // For "TAVRA Mini" these are "TAVRA MINI", "TAVRA-Mini DFU" and "TAVRAMini Loader", so
    // matching has to overlook case, spaces, hyphens and an added word.
    for (const auto& spelling : { unitName.toUpperCase(), unitName.replaceCharacter (' ', '-') + " DFU", unitName.removeCharacters (" ") + " Loader" })
        for (const auto inDfuMode : { false, true })
        {
            auto settings = base;
            // Counts up from 0x7001 to 0x7006, so that no two units share an unknown id.
            settings.dfuProductId = unclaimed++;
            settings.inDfuMode = inDfuMode;
            settings.product = spelling.toStdString();
            units.push_back ({ std::string (inDfuMode ? "in DFU mode" : "in its application") + " under an unknown DFU-mode id, named "
                                 + spelling.toStdString(), settings });
        }

    std::uint8_t port = 2;

    for (const auto& u : units)
    {
        SCOPED_TRACE (std::string (image.name) + " image, " + unit.name + " unit " + u.what);
        // Guards the premise of the cases: the model's own DFU-mode id must be known and the
        // invented ones must not be. If a model ever claimed one of them, the unit would no longer
        // be recognized by name.
        ASSERT_EQ (FirmwareProducts::getModelOf (u.settings.dfuProductId) != 0, u.settings.dfuProductId == base.dfuProductId);
        // Ports run from 2 to 9 and device numbers from 5 to 12, as the units stay plugged in
        // until the test ends.
        const auto device = plug ("1-" + std::to_string (port), static_cast<std::uint8_t> (port + 3), u.settings);
        auto file = twoImages (256);
        file.productId = image.productId;
        file.name = image.name;
        auto firmware = makeImage (file);

        // Both a missed match and a wrong one fail here: the same model has to succeed under every
        // spelling, another model under none.
        EXPECT_EQ (upgrade (*firmware, listed ({ port })), sameModel ? 0 : -1);

        if (sameModel)
        {
            EXPECT_EQ (device->getBlocks().size(), 5u) << "its own model's image, whole";
        }
        else
        {
            EXPECT_TRUE (device->getClassRequests().empty()) << "nothing sent to a unit of another model";
        }

        // Lets a unit that was just sent back appear in its application before the next one is
        // plugged in and the bus is scanned again.
        time->reenumerate();
        ++port;
    }
}

// Combines every model with every model, itself included, so n models give n * n tests and a new
// entry in the table is covered without a change here.
INSTANTIATE_TEST_SUITE_P (
    KnownModels, EveryModelPair,
    ::testing::Combine (::testing::Range<std::size_t> (0, std::size (kModelDisplayNames)),
                        ::testing::Range<std::size_t> (0, std::size (kModelDisplayNames))),
    [] (const auto& info) {
        // Spaces are removed because test names may not contain them: a "TAVRA Mini" image for a
        // "TAVRA" unit is called "TAVRAMiniImageToTAVRA".
        const auto name = [] (std::size_t i) { return juce::String (kModelDisplayNames[i].name).removeCharacters (" ").toStdString(); };
        return name (std::get<0> (info.param)) + "ImageTo" + name (std::get<1> (info.param));
    });

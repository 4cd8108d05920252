/*
 * Runs the updater's two backends, libusb and the installed driver, against an emulated TAVRA on a
 * usbfs bus, from listing through writing to the unit's return with new firmware. The fixture
 * supplies the unit at 1-2, the list of both backends and runUpgrade, which starts a run and pumps
 * messages until its result arrives. Tests compare the bytes the unit received with the file's
 * images, then wait for it to be back on the bus before listing again with new backends. Where
 * umockdev's preload library is not available, the fixture skips them.
 */
#include "tests/firmware_updater/linux_driver/UpdaterOnEmulatedBus.h"
#include "tests/support/usb/OtherProgramUsbfsFile.h"

#include <gtest/gtest.h>

#include <optional>

using tavra::test::EmulatedUsbBus;
using tavra::test::FirmwareFile;
using tavra::test::UpdatableUsbAudioDevice;
using tavra::test::UpdaterOnEmulatedBus;

namespace
{
    // The port path of sysfs name 1-2: bus 1, port 2. A unit at 1-3 has the path { 3 }.
    const std::vector<std::uint8_t> port2 { 2 };

    // Rescans first, so the result reflects the bus at the time of the call.
    std::vector<DfuDeviceInfo> listOf (Dfu::DfuInterface& backend)
    {
        std::vector<DfuDeviceInfo> devices;
        backend.rescan();
        backend.getDevices (devices);
        return devices;
    }
}

TEST_F (UpdaterOnEmulatedBus, ListsTheTavraOnceAsTheDriversDeviceThoughBothBackendsReachIt)
{
    // Each backend on its own sees the unit at 1-2.
    LibUSBInterface usb;
    const auto overUsb = listOf (usb);
    ASSERT_EQ (overUsb.size(), 1u);
    EXPECT_EQ (overUsb[0].portPath, port2);

    auto driver = makeDriverBackend();
    ASSERT_TRUE (driver->isLoaded()) << log.getLines().joinIntoString ("\n");
    const auto throughDriver = listOf (*driver);
    ASSERT_EQ (throughDriver.size(), 1u);
    EXPECT_EQ (throughDriver[0].busNumber, 1);
    EXPECT_EQ (throughDriver[0].portPath, port2) << "from the driver's instance id";

    // Both backends have just reported port path { 2 }, so a list that simply joined their results
    // would have two rows here. The row that stays is the driver's.
    const auto rows = makeBothBackends().getAllDevices();
    ASSERT_EQ (rows.size(), 1u) << "one row per unit";
    EXPECT_EQ (rows[0].backendKind, DfuDeviceInfo::driverBackend);
    EXPECT_EQ (rows[0].productId, tavraProductId);
    EXPECT_EQ (rows[0].manufacturer, "Maronel");
    EXPECT_EQ (rows[0].product, "TAVRA");
    EXPECT_EQ (rows[0].version, "v1.1.4");
}

TEST_F (UpdaterOnEmulatedBus, TheDriverBackendWritesEveryImageAndTheTavraComesBackWithTheNewVersion)
{
    auto& list = makeBothBackends();
    const auto rows = list.getAllDevices();
    ASSERT_EQ (rows.size(), 1u);
    const auto file = tavraFirmware();
    auto image = makeImage (file);

    // The lambda reports whether the run started; the result comes later through done, and 0 means
    // success.
    EXPECT_EQ (runUpgrade ([&] (auto done) { return list.upgrade (*image, rows[0], done); }), 0);
    EXPECT_TRUE (log.contains ("Upgrade successfull"));
    EXPECT_EQ (writtenTo (0), file.images[0]);
    EXPECT_EQ (writtenTo (1), file.images[1]);
    EXPECT_DOUBLE_EQ (list.getProgress().load(), 1.0);

    ASSERT_TRUE (waitForUnitBackWithNewRelease());
    // This replaces the fixture's backends and destroys the earlier ones, so the reference list
    // must not be used from here on. The rows were copied and stay valid.
    const auto after = makeBothBackends().getAllDevices();
    ASSERT_EQ (after.size(), 1u) << "one row, the new version";
    EXPECT_EQ (after[0].version, "v1.2.3");
    EXPECT_EQ (after[0].backendKind, DfuDeviceInfo::driverBackend);
    EXPECT_FALSE (tavra->isInDfuMode());
}

TEST_F (UpdaterOnEmulatedBus, TheUsbDfuBackendWritesTheTavraTooAndItComesBackWithTheNewVersion)
{
    LibUSBInterface usb;
    const auto found = listOf (usb);
    ASSERT_EQ (found.size(), 1u);
    const auto file = tavraFirmware();
    auto image = makeImage (file);
    // Used on its own, the USB backend reports into a progress value handed to it; the list keeps
    // one itself.
    std::atomic<double> progress { 0.0 };

    EXPECT_EQ (runUpgrade ([&] (auto done) { return usb.upgrade (*image, found[0], done, &progress); }), 0);
    EXPECT_EQ (writtenTo (0), file.images[0]);
    EXPECT_EQ (writtenTo (1), file.images[1]);

    ASSERT_TRUE (waitForUnitBackWithNewRelease());
    LibUSBInterface usbAfter;
    const auto now = listOf (usbAfter);
    ASSERT_EQ (now.size(), 1u);
    EXPECT_EQ (now[0].productId, tavraProductId);
    // Release 0x0123 reads as 1.2.3. This backend gives it bare, while the driver backend puts a v
    // in front.
    EXPECT_EQ (now[0].version, "1.2.3") << "the unit at its port with its new version";

    // And the list shows it as the driver's, now that it is an audio device again.
    const auto rows = makeBothBackends().getAllDevices();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].version, "v1.2.3");
    EXPECT_EQ (rows[0].backendKind, DfuDeviceInfo::driverBackend);
}

//==============================================================================
namespace
{
    // One case per backend, as the same loss of the unit gives a different result code in each.
    struct GoneMidDownload
    {
        const char* backend;
        bool throughDriver;
        int result;
    };

    // GoogleTest finds this by argument-dependent lookup and prints the backend's name instead of
    // the struct's raw bytes.
    void PrintTo (const GoneMidDownload& c, std::ostream* os)    { *os << c.backend; }

    class UnitGoneMidDownload : public UpdaterOnEmulatedBus, public ::testing::WithParamInterface<GoneMidDownload> {};
}

TEST_P (UnitGoneMidDownload, EndsTheUpgradeAsAFailureWithOneResult)
{
    const auto& c = GetParam();
    // Set before the run starts; the unit then leaves with a single block recorded.
    tavra->leaveAtBlock (1);
    auto image = makeImage (tavraFirmware());
    // Built in both cases, since the last check reads the list's progress even when the USB
    // backend did the writing.
    auto& list = makeBothBackends();
    // Lives outside the lambda because the upgrade goes on after the lambda has returned.
    std::unique_ptr<LibUSBInterface> usb;
    std::atomic<double> progress { 0.0 };

    const auto result = c.throughDriver
        ? runUpgrade ([&] (auto done)
          {
              const auto rows = list.getAllDevices();
              // The size is checked before rows[0] is touched; a wrong count returns false, which
              // runUpgrade reports as an upgrade that did not start.
              return rows.size() == 1 && list.upgrade (*image, rows[0], done);
          })
        : runUpgrade ([&] (auto done)
          {
              usb = std::make_unique<LibUSBInterface>();
              const auto found = listOf (*usb);
              return found.size() == 1 && usb->upgrade (*image, found[0], done, &progress);
          });

    EXPECT_EQ (result, c.result);
    EXPECT_TRUE (tavra->isGone());
    EXPECT_EQ (tavra->getDfuBlocks().size(), 1u) << "the first block, then nothing";
    EXPECT_FALSE (tavra->isUpdated());
    EXPECT_FALSE (log.contains ("Upgrade successfull"));
    // Taking the larger value lets one check cover both cases, whichever of the two the run moved.
    EXPECT_LT (std::max (list.getProgress().load(), progress.load()), 1.0);
}

INSTANTIATE_TEST_SUITE_P (
    BothBackends, UnitGoneMidDownload,
    ::testing::Values (GoneMidDownload { "the driver backend", true, -1 },
                       GoneMidDownload { "the USB DFU backend", false, Dfu::DfuTransport::noDevice }),
    [] (const auto& info) { return std::string (info.param.throughDriver ? "ThroughTheDriver" : "OverUsbDfu"); });

//==============================================================================
namespace
{
    /** The unit the second upgrade is chosen for, and its own file. */
    struct SecondUnit
    {
        const char* what;
        // A device description, given either by name or as a path to a file.
        const char* description;
        std::uint16_t productId;
        const char* model;
    };

    void PrintTo (const SecondUnit& c, std::ostream* os)    { *os << c.what; }

    class AfterAFileThatFailedPartWay : public UpdaterOnEmulatedBus, public ::testing::WithParamInterface<SecondUnit> {};

    // Returns a copy, so the row outlives the temporary vector callers pass in. The kind is
    // checked too, as a row of the other backend could have the same port path. Empty when there
    // is no such row.
    std::optional<DfuDeviceInfo> driverRowAt (const std::vector<DfuDeviceInfo>& rows, const std::vector<std::uint8_t>& portPath)
    {
        for (const auto& row : rows)
            if (row.backendKind == DfuDeviceInfo::driverBackend && row.portPath == portPath)
                return row;

        return std::nullopt;
    }
}

TEST_P (AfterAFileThatFailedPartWay, TheNextUpgradeWritesEveryByteToTheUnitChosenForItAndNoneToTheFirst)
{
    const auto& c = GetParam();
    // Plugged in before the backends are made, so the list can find both units.
    const auto second = plugAnother ("1-3", c.description, "SECOND0001");
    ASSERT_NE (second, nullptr);
    auto& list = makeBothBackends();

    // A file for the TAVRA at 1-2 whose later image is empty: refused when read, or failing at that image.
    auto failing = tavraFirmware();
    failing.images[1].clear();
    const auto failingBytes = failing.build();
    FirmwareImage broken;

    // Either way of failing is accepted: -1 when the reader refuses the file, otherwise the result
    // of a run that stops part-way.
    const auto firstResult = ! broken.loadData (failingBytes.data(), failingBytes.size(), "broken.img") ? -1
        : runUpgrade ([&] (auto done)
          {
              const auto row = driverRowAt (list.getAllDevices(), port2);
              return row.has_value() && list.upgrade (broken, *row, done);
          });

    EXPECT_NE (firstResult, 0) << "a failure is reported as one";
    // May be above zero, since the first image can be written before the empty one is reached. The
    // later check therefore compares with this count and not with zero.
    const auto blocksOfTheFirst = tavra->getDfuBlocks().size();
    log.clear();

    FirmwareFile file;
    file.productId = c.productId;
    file.name = c.model;
    file.images = { FirmwareFile::pattern (2000, 5), FirmwareFile::pattern (1200, 6) };
    auto image = makeImage (file);

    // Uses the same list as the failed run, so leftovers such as remaining images or the earlier
    // target would show up here.
    EXPECT_EQ (runUpgrade ([&] (auto done)
    {
        const auto row = driverRowAt (list.getAllDevices(), { 3 });
        // With the same model on both ports the product id cannot tell the units apart; the port
        // path { 3 } does.
        return row.has_value() && row->productId == c.productId && list.upgrade (*image, *row, done);
    }), 0);

    EXPECT_EQ (writtenTo (*second, 0), file.images[0]) << "the chosen unit gets every byte";
    EXPECT_EQ (writtenTo (*second, 1), file.images[1]);
    EXPECT_EQ (tavra->getDfuBlocks().size(), blocksOfTheFirst) << "the first unit gets none of them";
    EXPECT_TRUE (waitForUnitBackWithNewRelease (*second, "1-3", c.productId)) << "back in its application, on the bus again";
}

INSTANTIATE_TEST_SUITE_P (
    SameAndOtherModel, AfterAFileThatFailedPartWay,
    ::testing::Values (SecondUnit { "another TAVRA", "tavra", 0x000E, "TAVRA" },
                       SecondUnit { "a Lumo", FIRMWARE_TEST_DEVICES "/lumo-dfu.json", 0x000A, "Lumo" }),
    [] (const auto& info) { return std::string (info.param.productId == 0x000E ? "AnotherTavra" : "ALumo"); });

TEST_F (UpdaterOnEmulatedBus, ListingTheTavraAsTheWindowDoesLeavesItsAudioControlInterfaceToAnotherProgram)
{
    auto& list = makeBothBackends();

    // The window lists every second while it is open.
    for (int poll = 0; poll < 3; ++poll)
        ASSERT_EQ (list.getAllDevices().size(), 1u);

    tavra::test::OtherProgramUsbfsFile other (EmulatedUsbBus::getShared().getDeviceNode ("1-2"));
    ASSERT_TRUE (other.isOpen());
    // usbfs refuses a claim on an interface that another open file holds, so 0 shows that the
    // listings above left no claim behind.
    EXPECT_EQ (other.claim (0), 0) << "the device server can take the interface the updater only asked about";
    // The other program still holds interface 0 at this point, so listing must not depend on
    // claiming it.
    EXPECT_EQ (list.getAllDevices().size(), 1u) << "and the updater still lists the unit while it is held";
    EXPECT_EQ (other.release (0), 0);
}

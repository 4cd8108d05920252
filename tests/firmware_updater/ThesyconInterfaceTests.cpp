/*
 * Drives ThesyconInterface against a simulated USB audio driver, from listing devices to writing
 * firmware images. Tests plug in devices and set the driver's behaviour with text commands, build
 * a backend, list the devices and pass one to runUpgrade(), which pumps messages until the end
 * callback comes. The outcome is read from the callback's number, the driver's download log and
 * the captured log lines. Order matters: the driver's registry entry has to be in place before a
 * backend is built, and devices have to be plugged in before the rescan that should find them.
 */
#include "firmware_updater/ThesyconInterface.h"

#include "tests/support/firmware/FirmwareFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/usb/SimulatedDriverTool.h"
#include "tests/support/usb/SimulatedUsbAudioDriver.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    using tavra::test::FirmwareFile;

    constexpr std::uint16_t tavraProductId = 0x000E;

    // Long enough for a loaded or sanitizer build: the waits end as soon as the run does.
    constexpr int patienceMs = 60000;

    class ThesyconInterfaceTest : public ::testing::Test
    {
    protected:
        ThesyconInterface::Settings settings() const
        {
            return { driver.settings(), tavra::test::SimulatedUsbAudioDriver::interfaceGuid, "{ASIO}" };
        }

        // Cuts the waits to a few milliseconds to keep the tests quick. The run limit stays at 60
        // seconds unless a test wants to reach it.
        std::unique_ptr<ThesyconInterface> makeBackend (std::int64_t maxRunMilliseconds = patienceMs)
        {
            ThesyconInterface::Limits limits;
            limits.settleMilliseconds = 1;
            limits.handOverPollMilliseconds = 5;
            limits.statusPeriodMilliseconds = 2;
            limits.maxRunMilliseconds = maxRunMilliseconds;
            return std::make_unique<ThesyconInterface> (settings(), limits);
        }

        // Builds a firmware file in memory with one image for each entry of sizes. An empty list
        // gives a file without images, which is still expected to load.
        static std::unique_ptr<FirmwareImage> makeImage (std::vector<std::uint32_t> sizes, std::uint16_t productId = tavraProductId)
        {
            FirmwareFile file;
            file.productId = productId;
            file.name = "TAVRA";

            for (size_t i = 0; i < sizes.size(); ++i)
                file.images.push_back (FirmwareFile::pattern (sizes[i], static_cast<int> (i)));

            const auto bytes = file.build();
            auto image = std::make_unique<FirmwareImage>();
            EXPECT_TRUE (image->loadData (bytes.data(), bytes.size(), "tavra.img"));
            return image;
        }

        DfuDeviceInfo listOnlyDevice (ThesyconInterface& backend)
        {
            std::vector<DfuDeviceInfo> devices;
            backend.rescan();
            backend.getDevices (devices);
            EXPECT_EQ (devices.size(), 1u);
            // Without a device the expectation above fails but the test goes on, and front() on an
            // empty vector would be undefined.
            return devices.empty() ? DfuDeviceInfo() : devices.front();
        }

        /** Runs an upgrade to its end, pumping the message thread for the status timer; the highest progress
            seen inside each third of the file is kept. */
        int runUpgrade (ThesyconInterface& backend, FirmwareImage& image, const DfuDeviceInfo& device)
        {
            // A start value that differs from the 0 and -1 the tests expect, so a callback that
            // never came cannot pass for a result.
            std::atomic<int> result { 1234 };
            std::atomic<int> calls { 0 };

            // True only means that the run was taken on; a wrong product or a missing device is
            // reported through the callback's number. The result is stored before the count is
            // raised, so a count above 0 guarantees the final value.
            EXPECT_TRUE (backend.upgrade (image, device, [&] (int r) { result = r; ++calls; }, &progress));
            EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&]
            {
                // The condition is checked again and again while messages are pumped, so each
                // check adds a sample and the vector records the course of the run.
                progressSeen.push_back (progress.load());
                return calls > 0;
            }, 2 * patienceMs)); // past the run's own limit

            // Leaves time for a second callback, which the count below would reveal.
            tavra::test::pumpMessagesFor (20);
            EXPECT_EQ (calls.load(), 1);
            return result;
        }

        juce::StringArray downloadsStarted() const
        {
            // Trimmed first so that a log without downloads gives an empty array, which the tests
            // count as 0.
            return juce::StringArray::fromLines (juce::String (driver.execute ("dfu-log").text).trim());
        }

        tavra::test::LogCapture logLines;
        tavra::test::SimulatedUsbAudioDriver driver;
        // The backend gets this address for its progress. Neither it nor progressSeen is reset, so
        // the check for rising progress relies on one runUpgrade() per test.
        std::atomic<double> progress { 0.0 };
        std::vector<double> progressSeen;
    };
}

TEST_F (ThesyconInterfaceTest, ListsEveryDriverDeviceWithItsNamesAndRevisionAsVersion)
{
    driver.plug ("tavra");
    driver.plug ("lumo");
    auto backend = makeBackend();
    ASSERT_TRUE (backend->isLoaded());
    EXPECT_TRUE (logLines.contains ("Successfully loaded Tusb"));

    std::vector<DfuDeviceInfo> devices;
    backend->rescan();
    backend->getDevices (devices);

    ASSERT_EQ (devices.size(), 2u);
    EXPECT_EQ (devices[0].productId, tavraProductId);
    EXPECT_EQ (devices[0].vendorId, tavra::build::makerVendorId);
    EXPECT_EQ (devices[0].manufacturer, "Maronel");
    EXPECT_EQ (devices[0].product, "TAVRA");
    EXPECT_EQ (devices[0].version, "v1.1.4"); // bcdDevice 0x0114
    EXPECT_EQ (devices[0].backendKind, DfuDeviceInfo::driverBackend);
    // The index is the device's place in the driver's list; an upgrade uses it to find the device
    // again.
    EXPECT_EQ (devices[0].deviceIndex, 0);
    EXPECT_EQ (devices[1].deviceIndex, 1);
    EXPECT_EQ (devices[1].product, "Lumo");
}

TEST_F (ThesyconInterfaceTest, FormatsTheRevisionFromItsHighByteAndTwoNibbles)
{
    EXPECT_EQ (ThesyconInterface::formatRevision (0x0114), "v1.1.4");
    // The high byte 0x12 is 18, and the nibbles A and F are 10 and 15. Each part is printed as a
    // decimal number, not as BCD digits.
    EXPECT_EQ (ThesyconInterface::formatRevision (0x12AF), "v18.10.15");
}

TEST_F (ThesyconInterfaceTest, ReadsWhereAUnitIsPluggedInFromTheLinuxDriversInstanceId)
{
    struct Case
    {
        const char* instanceId;
        bool read;
        std::uint8_t bus;
        std::vector<std::uint8_t> ports;
    };

    // The part after the last backslash is read as bus-port.port: "3-1.4.2" gives bus 3 and the
    // ports 1, 4 and 2. Refused are an id without such a part, a letter among the ports, bus 0, a
    // missing port, a port above 255, an overlong chain and an empty string.
    for (const auto& c : { Case { "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2", true, 1, { 2 } },
                           Case { "USB\\VID_0A1B&PID_000E\\-\\3-1.4.2", true, 3, { 1, 4, 2 } },
                           Case { "USB\\VID_0A1B&PID_000E\\TAV0000001", false, 0, {} },   // as Windows names it
                           Case { "USB\\EMULATED\\1-2.x", false, 0, {} },
                           Case { "USB\\EMULATED\\0-2", false, 0, {} },
                           Case { "USB\\EMULATED\\1-", false, 0, {} },
                           Case { "USB\\EMULATED\\1-256", false, 0, {} },
                           Case { "1-1.1.1.1.1.1.1.1", false, 0, {} },
                           Case { "", false, 0, {} } })
    {
        SCOPED_TRACE (c.instanceId);
        DfuDeviceInfo device;
        // A refusal must also leave the device at bus 0 with no ports. In "1-2.x" bus 1 and port 2
        // can be read before the error, and neither may stay behind.
        EXPECT_EQ (ThesyconInterface::readUnitLocation (c.instanceId, device), c.read);
        EXPECT_EQ (device.busNumber, c.bus);
        EXPECT_EQ (device.portPath, c.ports);
    }
}

TEST_F (ThesyconInterfaceTest, HandlesOnlyDriverDevicesAndOnlyWhenTheDriverLoaded)
{
    auto backend = makeBackend();
    DfuDeviceInfo device;
    device.backendKind = DfuDeviceInfo::driverBackend;
    EXPECT_TRUE (backend->handles (device));

    device.backendKind = DfuDeviceInfo::usbDfuBackend;
    EXPECT_FALSE (backend->handles (device));

    // Names a library that does not exist. The first backend has loaded already, so a second one
    // is built to read this entry.
    driver.writeRegistry ("/nonexistent/libdriver.so");
    auto unloaded = makeBackend();
    device.backendKind = DfuDeviceInfo::driverBackend;
    EXPECT_FALSE (unloaded->isLoaded());
    EXPECT_FALSE (unloaded->handles (device));
    EXPECT_TRUE (logLines.contains ("Failed to load dll."));
    EXPECT_TRUE (logLines.contains ("Failed to initialise Tusb"));

    // With a device plugged in, the empty list below comes from the missing driver and not from an
    // empty bus.
    driver.plug ("tavra");
    std::vector<DfuDeviceInfo> devices;
    unloaded->rescan();
    unloaded->getDevices (devices);
    EXPECT_TRUE (devices.empty());
}

TEST_F (ThesyconInterfaceTest, WithoutAnyCustomIniTheBuiltInDefaultNamesTheDriver)
{
    driver.programFolder.getChildFile ("driver/custom.ini").deleteFile();
    auto backend = makeBackend();
    EXPECT_TRUE (backend->isLoaded());

    const auto text = ThesyconInterface::getBuiltInCustomIni (settings());
    // Also fixes the CR LF line ends and the blank line between the sections.
    EXPECT_TRUE (text.startsWith ("[DriverInterface]\r\nInterfaceGUID = " + juce::String (tavra::test::SimulatedUsbAudioDriver::interfaceGuid) + "\r\n\r\n[ASIO]\r\n"));
    EXPECT_TRUE (text.contains ("AsioDisplayName = \"Maronel USB Audio ASIO Driver\"\r\n"));
    EXPECT_TRUE (text.endsWith ("AsioControlPanelArgs = \"-asio\"\r\n\r\n"));
}

TEST_F (ThesyconInterfaceTest, WritesEveryImageWithMoreImagesFlaggedButTheLast)
{
    driver.plug ("tavra");
    driver.execute ("dfu normal step=25");
    auto backend = makeBackend();
    auto image = makeImage ({ 100, 100, 100 });

    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), 0);

    const auto started = downloadsStarted();
    ASSERT_EQ (started.size(), 3);
    // Images 0 and 1 have a successor and carry 0x10; image 2 is the last and carries 0x0.
    EXPECT_TRUE (started[0].startsWith ("start device=0 image=0 flags=0x10 size=100"));
    EXPECT_TRUE (started[1].startsWith ("start device=0 image=1 flags=0x10 size=100"));
    EXPECT_TRUE (started[2].startsWith ("start device=0 image=2 flags=0x0 size=100"));
    EXPECT_TRUE (logLines.contains ("Device found and valid .img"));
    EXPECT_TRUE (logLines.contains ("Upgrade successfull"));

    // Progress counts the images already written: inside image 2 it lies between a third and two thirds.
    EXPECT_TRUE (std::any_of (progressSeen.begin(), progressSeen.end(), [] (double p) { return p > 0.34 && p < 0.66; }));
    // Progress must not drop back when the next image starts. Halfway through the second of three
    // images it is (1 + 0.5) / 3 = 0.5.
    EXPECT_TRUE (std::is_sorted (progressSeen.begin(), progressSeen.end()));
    // The small margin allows for rounding when the shares of the images are added up.
    EXPECT_LT (progressSeen.back(), 1.0 + 1e-9);
}

TEST_F (ThesyconInterfaceTest, AnIdleStatusBeforeTheDownloadRunsDoesNotEndTheWait)
{
    driver.plug ("tavra");
    // Idle is also what a driver can report once a download is over, so a wait that took the first
    // idle status for the end would stop too soon. Both images must still be started.
    driver.execute ("dfu normal idle-polls=5");
    auto backend = makeBackend();
    auto image = makeImage ({ 64, 64 });

    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), 0);
    EXPECT_EQ (downloadsStarted().size(), 2);
}

TEST_F (ThesyconInterfaceTest, AnImageForAnotherProductIsRefusedBeforeAnythingIsLoaded)
{
    driver.plug ("tavra");
    auto backend = makeBackend();
    // The image is for 0x0013, the plugged device is 0x000E. The call count below shows that the
    // refusal comes before the driver is handed the image, not merely before the download starts.
    auto image = makeImage ({ 64 }, 0x0013);

    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), -1);
    EXPECT_TRUE (logLines.contains ("Firmware image doesn't match device"));
    EXPECT_EQ (downloadsStarted().size(), 0);
    EXPECT_EQ (driver.callCount ("TUSBAUDIO_LoadFirmwareImageFromBuffer"), 0);
}

TEST_F (ThesyconInterfaceTest, ADeviceThatLeftItsPlaceInTheListIsNotWritten)
{
    driver.plug ("tavra");
    auto backend = makeBackend();
    auto device = listOnlyDevice (*backend);

    // Another device takes index 0 before the run enumerates again.
    driver.execute ("unplug all");
    driver.plug ("lumo");
    auto image = makeImage ({ 64 });

    // The run finds a Lumo at index 0 instead of the TAVRA that was picked, so an index alone is
    // not enough to identify the device to write.
    EXPECT_EQ (runUpgrade (*backend, *image, device), -1);
    EXPECT_TRUE (logLines.contains ("Could not find device at index 0"));
    EXPECT_EQ (downloadsStarted().size(), 0);
}

TEST_F (ThesyconInterfaceTest, AFailedImageEndsTheRunWithoutTheImagesAfterIt)
{
    driver.plug ("tavra");
    driver.execute ("dfu fail fail-image=1");
    auto backend = makeBackend();
    auto image = makeImage ({ 64, 64, 64 });

    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), -1);
    // Image 0 goes through, image 1 starts and fails. A third entry would mean that the run went
    // on after the failure.
    EXPECT_EQ (downloadsStarted().size(), 2);
    EXPECT_FALSE (logLines.contains ("Upgrade successfull"));
}

TEST_F (ThesyconInterfaceTest, ARefusedStartEndsTheRunWithTheDriversStatus)
{
    driver.plug ("tavra");
    driver.execute ("dfu normal start-status=stall");
    auto backend = makeBackend();
    auto image = makeImage ({ 64 });

    // Here the callback passes on the driver's own status code, unlike the -1 of the other failing
    // runs.
    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), static_cast<int> (TSTATUS_REQUEST_STALLED));
    EXPECT_TRUE (logLines.contains ("request stalled"));
}

TEST_F (ThesyconInterfaceTest, ADeviceThatStaysBusyEndsTheRunAtTheTimeLimit)
{
    driver.plug ("tavra");
    driver.execute ("dfu busy");
    // 300 ms instead of 60 s. runUpgrade() itself waits up to 120 s, so it is the backend's limit
    // that has to end the run.
    auto backend = makeBackend (300);
    auto image = makeImage ({ 64 });

    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), -1);
    EXPECT_TRUE (logLines.contains ("Firmware download timed out"));
}

TEST_F (ThesyconInterfaceTest, AFileWithoutImagesIsAFailureNotASuccess)
{
    driver.plug ("tavra");
    auto backend = makeBackend();
    // A loop over no images meets no error, so this result has to be told apart from a finished
    // upgrade.
    auto image = makeImage ({});

    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), -1);
    EXPECT_EQ (downloadsStarted().size(), 0);
}

TEST_F (ThesyconInterfaceTest, UpdatesATavraThatAnotherProgramPluggedIntoTheDriverAllProgramsShare)
{
    // As the updater the device server starts sees the server's TAVRA: one driver for the user's programs.
    tavra::test::TemporaryFolder runtime;
    const auto socket = runtime.getChildFile ("usbaudio-sim.sock").getFullPathName();
    // The command is split at white space, so the socket path must not contain any.
    auto tool = [&] (const juce::String& command) { return tavra::test::runSimulatedDriverTool (juce::StringArray::fromTokens ("--socket " + socket + " " + command, false)); };
    // From here on the test's driver and the separate tool share one simulated machine through the
    // socket. It is set up before the backend is built, so that the backend finds the device the
    // tool plugged in.
    ASSERT_TRUE (driver.useSharedMachine (socket.toStdString()));
    ASSERT_TRUE (tool ("plug tavra").ok);
    ASSERT_TRUE (tool ("dfu normal step=50").ok);

    auto backend = makeBackend();
    auto image = makeImage ({ 100, 100 });
    EXPECT_EQ (runUpgrade (*backend, *image, listOnlyDevice (*backend)), 0);
    // Asks the tool for the log, so the backend's two downloads are seen from the other program's
    // side.
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (tool ("dfu-log").text).trim()).size(), 2);
}

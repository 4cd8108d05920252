#include "device_server/usb/driver/UsbAudioDriverBinding.h"
#include "device_server/usb/uac/UsbDevices.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/usb/EmulatedAudioBus.h"
#include "tests/support/usb/InstalledUsbDrivers.h"
#include "tests/support/usb/ScopedFileOverrideDropped.h"

#include <gtest/gtest.h>

using tavra::test::EmulatedAudioBus;
using tavra::test::EmulatedUsbBus;
using tavra::test::InstalledUsbDrivers;
using tavra::test::ScopedEnvironmentVariable;
using UacLib::UsbAudioDriverBinding;

namespace
{
    /** Both drivers installed, an emulated bus (the program's: the library's libusb stays on it), and the
        simulated driver's machine for the devices put on it. */
    class DriverChoice : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            bus = std::make_unique<EmulatedAudioBus>();
        }

        void TearDown() override    { bus.reset(); }

        void plugTavra (const std::string& sysName)   { tavra = bus->plug (sysName, {}); }
        void plugMini (const std::string& sysName)    { bus->plugOther ({ sysName }); }

        juce::String boundLibraryName()
        {
            const auto driver = UsbAudioDriverBinding::bind (drivers.settings());
            return driver->isLoaded() ? driver->getLibraryFile().getFileName() : juce::String();
        }

        tavra::test::LogCapture log;
        InstalledUsbDrivers drivers;
        std::unique_ptr<EmulatedAudioBus> bus;
        std::shared_ptr<tavra::test::EmulatedUsbAudioDevice> tavra;
    };

    struct Choice
    {
        const char* what;
        const char* setting;
        bool tavraOnTheBus;
        const char* library;
    };

    void PrintTo (const Choice& choice, std::ostream* os)   { *os << choice.what; }

    class DriverChoices : public DriverChoice, public ::testing::WithParamInterface<Choice> {};
}

TEST_P (DriverChoices, BindTheLibraryTheSettingOrTheBusNames)
{
    const auto& choice = GetParam();
    const ScopedEnvironmentVariable setting ("TAVRA_USB_DRIVER", choice.setting);

    if (choice.tavraOnTheBus)
        plugTavra ("1-2");

    EXPECT_EQ (boundLibraryName(), choice.library) << log.getLines().joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (
    SettingAndBus, DriverChoices,
    ::testing::Values (Choice { "a TAVRA on the bus", "", true, "libtavra_usbaudio_linux.so" },
                       Choice { "no TAVRA on the bus", "", false, "libtavra_usbaudio_sim.so" },
                       Choice { "simulated asked for beside a TAVRA", "simulated", true, "libtavra_usbaudio_sim.so" },
                       Choice { "usb asked for without a TAVRA", "usb", false, "libtavra_usbaudio_linux.so" },
                       Choice { "usb in another letter case", " USB ", false, "libtavra_usbaudio_linux.so" },
                       Choice { "an unknown name leaves it to the bus", "wireless", true, "libtavra_usbaudio_linux.so" }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST_F (DriverChoice, TheTavraMiniIsNoAudioClassDeviceToChooseBy)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_DRIVER", "");
    plugMini ("1-4");
    EXPECT_FALSE (UsbAudioDriverBinding::isMakerAudioClassDeviceListed (juce::File ("/sys/bus/usb/devices")));
    EXPECT_EQ (boundLibraryName(), "libtavra_usbaudio_sim.so");

    plugTavra ("1-2");
    EXPECT_TRUE (UsbAudioDriverBinding::isMakerAudioClassDeviceListed (juce::File ("/sys/bus/usb/devices")));
}

TEST_F (DriverChoice, TheChoiceIsLogged)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_DRIVER", "usb");
    boundLibraryName();
    EXPECT_TRUE (log.contains ("USB audio driver: usb (TAVRA_USB_DRIVER=usb)")) << log.getLines().joinIntoString ("\n");
}

TEST_F (DriverChoice, AMachineThatListsNoImplementationsKeepsCustomInisClassId)
{
    const InstalledUsbDrivers unlisted (false);
    const ScopedEnvironmentVariable setting ("TAVRA_USB_DRIVER", "usb");
    const auto driver = UsbAudioDriverBinding::bind (unlisted.settings());
    ASSERT_TRUE (driver->isLoaded());
    EXPECT_EQ (driver->getLibraryFile().getFileName(), "libtavra_usbaudio_sim.so");
}

TEST_F (DriverChoice, TheDeviceListOverTheUsbDriverHearsATavraComeAndGo)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_DRIVER", "usb");
    UacLib::UsbDevices devices (drivers.settings());
    ASSERT_TRUE (devices.getDriver().isLoaded());

    struct Recorder : UacLib::UsbDevices::Listener
    {
        void usbDeviceAdded (UacLib::UsbDeviceHandle* d) override     { added.add (d->getDevice().getProductName() + " " + d->getDevice().getUid()); }
        void usbDeviceRemoved (UacLib::UsbDeviceHandle* d) override   { removed.add (d->getDevice().getUid()); }
        juce::StringArray added, removed;
    } recorder;

    devices.addListener (&recorder);
    plugTavra ("1-3");
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return recorder.added.size() == 1; }));
    EXPECT_EQ (recorder.added[0], "TAVRA USB\\VID_0A1B&PID_000E\\TAV0000001\\1-3");

    tavra->unplug();
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return recorder.removed.size() == 1; }));
    EXPECT_EQ (recorder.removed[0], "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-3");
    devices.removeListener (&recorder);
}

namespace
{
    /** How the system grants access to a device node that was refused, without a replug. */
    struct AccessGranted
    {
        const char* what;
        const char* uevent; // sent after the mode change; null: none
    };

    void PrintTo (const AccessGranted& grant, std::ostream* os)   { *os << grant.what; }

    class AccessGrantedLater : public DriverChoice, public ::testing::WithParamInterface<AccessGranted> {};
}

// Two TAVRAs, one of them refused; access is then granted without a replug, as logind does at a seat
// switch (the node's mode, no event), as a "change" uevent or as the postinst's `udevadm trigger --action=add`
// (libusb tells of neither for a device it knows). The list serves it within 3 s all the same.
TEST_P (AccessGrantedLater, ARefusedDeviceIsListedOnceTheSystemLetsItBeOpenedWithoutAReplug)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_DRIVER", "usb");
    tavra = bus->plug ("1-2", { .serialNumber = "TAV0000001" });
    auto second = bus->plug ("1-3", { .serialNumber = "TAV0000002" });
    ASSERT_NE (second, nullptr);
    EmulatedUsbBus::getShared().setNodeAccessible ("1-3", false);

    std::unique_ptr<UacLib::UsbDevices> devices;

    {
        // The list's thread is made here and keeps the user at the seat's rights: file modes hold for it.
        const tavra::test::ScopedFileOverrideDropped asTheUserAtTheSeat;
        devices = std::make_unique<UacLib::UsbDevices> (drivers.settings());
    }

    ASSERT_EQ (devices->getDevices().size(), 1u) << log.getLines().joinIntoString ("\n");
    ASSERT_EQ (devices->getRefusedDevices().size(), 1u);
    EXPECT_EQ (devices->getRefusedDevices()[0].location, "1-3");

    EmulatedUsbBus::getShared().setNodeAccessible ("1-3", true);

    if (GetParam().uevent != nullptr)
        EmulatedUsbBus::getShared().announce ("1-3", GetParam().uevent);

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return devices->getDevices().size() == 2 && devices->getRefusedDevices().empty(); }, 3000))
        << log.getLines().joinIntoString ("\n");
    devices.reset();
    EmulatedUsbBus::getShared().setNodeAccessible ("1-3", true);
}

INSTANTIATE_TEST_SUITE_P (
    ModeChangeAndUevents, AccessGrantedLater,
    ::testing::Values (AccessGranted { "a mode change and no event", nullptr },
                       AccessGranted { "a change uevent", "change" },
                       AccessGranted { "an add uevent", "add" }),
    [] (const auto& info) { return std::string (info.index == 0 ? "ModeChangeWithoutEvent" : info.index == 1 ? "ChangeUevent" : "AddUevent"); });

// A second start of the server (the unit udev's rule starts at every event of the maker's devices) hands over
// to the running one, which asks its list to scan: the scan runs at once, with nothing refused and no event.
TEST_F (DriverChoice, ARescanAskedForScansTheBusAtOnce)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_DRIVER", "usb");
    tavra = bus->plug ("1-2", {});
    UacLib::UsbDevices devices (drivers.settings());
    ASSERT_EQ (devices.getDevices().size(), 1u);
    const auto scans = log.count ("Num Connected Devices: 1");

    devices.rescan();
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return log.count ("Num Connected Devices: 1") == scans + 1; }))
        << log.getLines().joinIntoString ("\n");
}

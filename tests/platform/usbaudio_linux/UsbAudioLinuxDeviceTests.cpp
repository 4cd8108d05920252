/*
 * Checks how the Linux driver library finds, names, opens and describes USB audio devices, using
 * units emulated on a bus. A typical test plugs units at named ports, lets the driver enumerate,
 * opens a unit by its port and compares the driver's answers with what the unit or its description
 * holds. An enumeration is a snapshot: the count changes only with the next one, while an open
 * handle lives on past it. The four names used with TEST_F are aliases of one fixture, so they
 * group the results but add no state.
 */
#include "tests/platform/usbaudio_linux/EmulatedDeviceTest.h"

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"
#include "platform/usbaudio_sim/DeviceDescription.h"
#include "tests/support/usb/ScopedFileOverrideDropped.h"

#include <gmock/gmock.h>

using tavra::test::EmulatedDeviceTest;
using tavra::test::EmulatedUsbAudioDevice;
using tavra::test::EmulatedUsbBus;
using tavra::test::ScopedFileOverrideDropped;

namespace
{
    // The array's size is lost once it is passed as a pointer, so the limit given to the driver's
    // converter is the constant for the longest text.
    juce::String textOf (const char16_t* text)
    {
        return UacLib::UsbAudioDriver::textFromUtf16 (text, TUSBAUDIO_MAX_STRING_CHARS);
    }

    /** The configuration descriptor a description file holds. */
    std::vector<uint8_t> configurationOf (const std::string& file)
    {
        // The description file is parsed here directly, so the expected bytes do not pass through
        // the driver under test.
        const auto path = std::string (USBAUDIO_SIM_DEVICES_DIR) + "/" + file;
        return usbaudiosim::DeviceDescription::fromFileText (path, usbaudiosim::DeviceDescription::readFile (path)).configurationDescriptor;
    }

    using DeviceListing = EmulatedDeviceTest;
    using DeviceIdentity = EmulatedDeviceTest;
    using DeviceTexts = EmulatedDeviceTest;
    using DeviceHandles = EmulatedDeviceTest;
}

TEST_F (DeviceListing, ListsTheMakersAudioClass2DevicesOnly)
{
    plug ("1-2");
    plug ("1-3", { "lumo" });
    bus->plugOther ({ "1-4" });                                            // the TAVRA Mini: Audio Class 1 and vendor requests
    // It carries the TAVRA's product id 0x000E under the next vendor id, so a matching product id
    // alone must not get a device listed.
    bus->plugOther ({ "1-5", 0, tavra::build::makerVendorId + 1, 0x000E }); // another vendor's

    ASSERT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
    // Four devices are on the bus, and the two put there with plugOther must not be counted.
    ASSERT_EQ (driver->getDeviceCount(), 2u);

    const auto tavra = open ("1-2"), lumo = open ("1-3");
    TUsbAudioDeviceProperties properties {};
    ASSERT_EQ (driver->getDeviceProperties (tavra, properties), TSTATUS_SUCCESS);
    EXPECT_EQ (properties.usbVendorId, tavra::build::makerVendorId);
    EXPECT_EQ (properties.usbProductId, 0x000Eu);
    EXPECT_EQ (properties.usbRevisionId, 0x0114u);
    EXPECT_EQ (textOf (properties.productString), "TAVRA");
    EXPECT_EQ (textOf (properties.serialNumberString), "TAV0000001");
    EXPECT_EQ (textOf (properties.manufacturerString), "Maronel");
    // No flag is set because neither the kernel's audio driver nor another program holds the
    // audio-control interface, and the library has taken it from nobody.
    EXPECT_EQ (properties.flags, 0u);

    // The same record is filled a second time. Were it left untouched, it would still hold the
    // TAVRA's product id 0x000E and the checks below would fail.
    ASSERT_EQ (driver->getDeviceProperties (lumo, properties), TSTATUS_SUCCESS);
    EXPECT_EQ (properties.usbProductId, 0x000Au);
    EXPECT_EQ (textOf (properties.productString), "Lumo");
}

TEST_F (DeviceListing, ListsDevicesByTheirPlaceOnTheBus)
{
    bus->plugHub ("1-1");
    // The units are plugged out of order (1-3, 1-1.2, 1-2), so a list in order of arrival cannot
    // pass for one in order of place.
    plug ("1-3");
    plug ("1-1.2");
    plug ("1-2");

    ASSERT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
    std::vector<juce::String> places;

    for (uint32_t index = 0; index < driver->getDeviceCount(); ++index)
    {
        TUsbAudioHandle handle = 0;
        ASSERT_EQ (driver->openDeviceByIndex (index, handle), TSTATUS_SUCCESS);
        // The port is the part of the instance id after the last backslash:
        // USB\VID_0A1B&PID_000E\TAV0000001\1-2 gives 1-2.
        places.push_back (instanceIdOf (handle).fromLastOccurrenceOf ("\\", false, false));
        driver->closeDevice (handle);
    }

    EXPECT_THAT (places, ::testing::ElementsAre ("1-1.2", "1-2", "1-3"));
}

TEST_F (DeviceListing, ADeviceWhoseNodeIsNotAccessibleIsLeftOutAndTheUdevRuleNamedOnce)
{
    plug ("1-2");
    plug ("1-3");
    EmulatedUsbBus::getShared().setNodeAccessible ("1-2", false);
    // Drops what was logged while plugging, so the count below covers the two enumerations only.
    log.clear();

    {
        // Root passes file permission checks, so without this a run as root could open the node
        // and count both units. It must be in force before the driver enumerates, and it ends with
        // the block.
        const ScopedFileOverrideDropped asTheUserAtTheSeat; // the library opens on the calling thread

        ASSERT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
        EXPECT_EQ (driver->getDeviceCount(), 1u);
        // The device is refused a second time here, so a count of 1 below shows that the message
        // is not repeated at each enumeration.
        ASSERT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
    }

    EXPECT_EQ (log.count ("cannot use the USB device at 1-2: access to the device denied "
                          "(is the udev rule for the maker's devices installed?)"), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_NE (open ("1-3"), 0u);

    // The rule applied (udevadm trigger): the next enumeration lists it.
    EmulatedUsbBus::getShared().setNodeAccessible ("1-2", true);
    EXPECT_NE (open ("1-2"), 0u);
}

TEST_F (DeviceListing, ARefusedDeviceIsListedWithItsPortAndWhyUntilItBecomesAccessibleOrLeaves)
{
    plug ("1-2");
    plug ("1-3");
    auto third = plug ("1-4");
    EmulatedUsbBus::getShared().setNodeAccessible ("1-2", false);
    EmulatedUsbBus::getShared().setNodeAccessible ("1-4", false);

    // Each call enumerates anew and then copies port and reason of the refused devices, so the
    // result and a getDeviceCount right after it belong to the same snapshot. The override is
    // dropped first and stays dropped until the lambda returns.
    const auto refusedPorts = [this]
    {
        const ScopedFileOverrideDropped asTheUserAtTheSeat;
        EXPECT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
        std::vector<std::pair<juce::String, TUsbAudioStatus>> ports;

        for (const auto& device : driver->getRefusedDevices())
            ports.emplace_back (device.location, device.reason);

        return ports;
    };

    using Refused = std::pair<juce::String, TUsbAudioStatus>;
    // ElementsAre also fixes the order: refused devices come by port, 1-2 before 1-4.
    EXPECT_THAT (refusedPorts(), ::testing::ElementsAre (Refused ("1-2", TSTATUS_ACCESS_DENIED), Refused ("1-4", TSTATUS_ACCESS_DENIED)));
    EXPECT_EQ (driver->getDeviceCount(), 1u);

    EmulatedUsbBus::getShared().setNodeAccessible ("1-2", true); // the rule applied (udevadm trigger)
    EXPECT_THAT (refusedPorts(), ::testing::ElementsAre (Refused ("1-4", TSTATUS_ACCESS_DENIED)));

    // This unit is still refused when it leaves, so it has to drop out of the refused list without
    // ever having become accessible.
    third->unplug();
    EXPECT_THAT (refusedPorts(), ::testing::IsEmpty());
    // The units at 1-2 and 1-3 are left, both accessible by now.
    EXPECT_EQ (driver->getDeviceCount(), 2u);
}

TEST_F (DeviceIdentity, InstanceIdNamesTheIdsTheSerialNumberAndThePort)
{
    plug ("1-2");
    plug ("1-3", { "tavra", {}, "TAV0000002" });
    // Default settings give this unit the same serial number as the one at 1-2, so the port is the
    // only part in which their ids differ.
    plug ("1-4");

    // Vendor and product id are written as four upper-case hex digits with leading zeros, so
    // 0x000E becomes PID_000E.
    EXPECT_EQ (instanceIdOf (open ("1-2")), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2");
    EXPECT_EQ (instanceIdOf (open ("1-3")), "USB\\VID_0A1B&PID_000E\\TAV0000002\\1-3");
    EXPECT_EQ (instanceIdOf (open ("1-4")), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-4") << "two units of one serial number at two ports";
}

TEST_F (DeviceIdentity, InstanceIdStaysTheSameWhenTheUnitComesBackToItsPort)
{
    auto first = plug ("1-2");
    const auto before = instanceIdOf (open ("1-2"));

    first->unplug();
    // This is a new arrival with the same settings at the same port. The id may therefore depend
    // only on the ids, the serial number and the port, not on anything the bus assigns per
    // arrival.
    plug ("1-2");

    EXPECT_EQ (instanceIdOf (open ("1-2")), before);
}

TEST_F (DeviceIdentity, ADeviceThatDoesNotAnswerAtFirstIsReadAgain)
{
    // Plugged first, failing later: the bus announces it before the library reads it.
    auto tavra = plug ("1-2");
    // The failures are limited to two, so a library that reads again gets its answer, and the id
    // below needs the serial number from such a read.
    tavra->failDescriptorRequests (2);

    EXPECT_EQ (instanceIdOf (open ("1-2")), "USB\\VID_0A1B&PID_000E\\TAV0000001\\1-2");
}

TEST_F (DeviceIdentity, ConfigurationDescriptorIsTheOneTheDescriptionHolds)
{
    plug ("1-2");
    const auto handle = open ("1-2");

    juce::MemoryBlock descriptor;
    ASSERT_EQ (driver->getUsbConfigDescriptor (handle, descriptor), TSTATUS_SUCCESS);
    const auto expected = configurationOf ("tavra.json");
    EXPECT_EQ (std::vector<uint8_t> ((const uint8_t*) descriptor.getData(), (const uint8_t*) descriptor.getData() + descriptor.getSize()),
               expected);

    // Too small for any configuration with an interface: the two descriptor headers alone take 9 +
    // 9 = 18 bytes.
    std::vector<uint8_t> small (16);
    uint32_t returned = 0;
    // The exported function is called directly, because the driver's method takes a growing block
    // and has no size to get wrong. The temporary DynamicLibrary gives up its reference at the end
    // of this statement, so the pointer stays valid only while something else keeps the library
    // loaded.
    const auto getConfigDescriptor = reinterpret_cast<decltype (&TUSBAUDIO_GetUsbConfigDescriptor)> (
        juce::DynamicLibrary (USBAUDIO_LINUX_LIBRARY).getFunction ("TUSBAUDIO_GetUsbConfigDescriptor"));
    ASSERT_NE (getConfigDescriptor, nullptr);
    EXPECT_EQ (getConfigDescriptor (handle, small.data(), (uint32_t) small.size(), &returned), TSTATUS_BUFFER_TOO_SMALL);
}

TEST_F (DeviceTexts, StringDescriptorsComeAsTheDeviceHasThemInUtf16)
{
    plug ("1-2", { std::string (USBAUDIO_LINUX_TEST_DEVICES) + "/texts.json" });
    const auto handle = open ("1-2");
    ASSERT_NE (handle, 0u);

    juce::String text;
    // Index 2 is the product's text, as the comparison with productString below confirms.
    ASSERT_EQ (driver->getUsbStringDescriptorString (handle, 2, 0, text), TSTATUS_SUCCESS);
    // The escapes are UTF-8 in groups of three bytes. Each group becomes a single UTF-16 unit, so
    // a conversion byte by byte would not match.
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("Wärmepumpe \xe2\x9c\x93 \xe9\x9f\xb3")));

    TUsbAudioDeviceProperties properties {};
    ASSERT_EQ (driver->getDeviceProperties (handle, properties), TSTATUS_SUCCESS);
    EXPECT_EQ (textOf (properties.productString), text) << "the property record carries the product's own text";

    EXPECT_EQ (driver->getUsbStringDescriptorString (handle, 77, 0, text), TSTATUS_REQUEST_STALLED) << "a text the device does not have";
    // The variable still held the product's text before the failed call, so the failure has to
    // clear it.
    EXPECT_TRUE (text.isEmpty());
}

TEST_F (DeviceTexts, AStringLongerThanTheBufferIsCutAtItsEnd)
{
    plug ("1-2");
    const auto handle = open ("1-2");

    const auto getString = reinterpret_cast<decltype (&TUSBAUDIO_GetUsbStringDescriptorString)> (
        juce::DynamicLibrary (USBAUDIO_LINUX_LIBRARY).getFunction ("TUSBAUDIO_GetUsbStringDescriptorString"));
    // Filled without a zero, so the terminator must come from the library. The size counts
    // characters: of TAVRA, three letters fit and the fourth place takes the terminator.
    char16_t buffer[4] { u'x', u'x', u'x', u'x' };

    ASSERT_EQ (getString (handle, 2, 0, buffer, 4), TSTATUS_SUCCESS);
    EXPECT_EQ (std::u16string (buffer), u"TAV");
    EXPECT_EQ (getString (handle, 0, 0, buffer, 4), TSTATUS_INVALID_PARAMETER) << "index 0 holds the languages";
}

TEST_F (DeviceHandles, WrongIndicesAndHandlesAreRefused)
{
    plug ("1-2");
    ASSERT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);

    TUsbAudioHandle handle = 0;
    // With one device listed only index 0 exists, so 1 is the first index past the end.
    EXPECT_EQ (driver->openDeviceByIndex (1, handle), TSTATUS_INVALID_INDEX);
    EXPECT_EQ (driver->closeDevice (12345678), TSTATUS_INVALID_HANDLE);

    TUsbAudioDeviceProperties properties {};
    EXPECT_EQ (driver->getDeviceProperties (12345678, properties), TSTATUS_INVALID_HANDLE);

    ASSERT_EQ (driver->openDeviceByIndex (0, handle), TSTATUS_SUCCESS);
    EXPECT_NE (handle, 0u);
    EXPECT_EQ (driver->closeDevice (handle), TSTATUS_SUCCESS);
    EXPECT_EQ (driver->closeDevice (handle), TSTATUS_INVALID_HANDLE) << "a handle is closed once";
}

TEST_F (DeviceHandles, AHandleOutlivesItsSnapshotAndAnswersDisconnectedOnceTheDeviceLeft)
{
    auto tavra = plug ("1-2");
    const auto handle = open ("1-2");
    tavra->unplug();

    // This replaces the device list but must not invalidate the handle opened from the earlier
    // one.
    ASSERT_EQ (driver->enumerateDevices(), TSTATUS_SUCCESS);
    EXPECT_EQ (driver->getDeviceCount(), 0u);

    uint8_t value[4] {};
    uint32_t transferred = 0;
    // A request needs the device itself and so fails, unlike the property record below, which was
    // read while the unit was there.
    EXPECT_EQ (driver->audioControlRequestGet (handle, 41, 1, 1, 0, value, 4, transferred, 1000), TSTATUS_DEVICE_DISCONNECTED);

    TUsbAudioDeviceProperties properties {};
    EXPECT_EQ (driver->getDeviceProperties (handle, properties), TSTATUS_SUCCESS) << "what was read stays known";
    EXPECT_EQ (textOf (properties.productString), "TAVRA");
}

TEST_F (DeviceHandles, ApiVersionIs5Point11AndStatusCodesHaveTexts)
{
    // A caller's version fits when its major number is 5 and its minor number is at most 11. So
    // 5.12 is refused as too new, and 6.0 is refused although its minor number is lower.
    EXPECT_EQ (driver->checkApiVersion (5, 0), TSTATUS_SUCCESS);
    EXPECT_EQ (driver->checkApiVersion (5, 11), TSTATUS_SUCCESS);
    EXPECT_EQ (driver->checkApiVersion (5, 12), TSTATUS_VERSION_MISMATCH);
    EXPECT_EQ (driver->checkApiVersion (6, 0), TSTATUS_VERSION_MISMATCH);
    EXPECT_EQ (driver->getStatusCodeString (TSTATUS_REQUEST_STALLED), "request stalled");
    EXPECT_EQ (driver->getStatusCodeString (TSTATUS_AUDIO_CONTROL_BUSY), "audio-control interface held by another driver");
}

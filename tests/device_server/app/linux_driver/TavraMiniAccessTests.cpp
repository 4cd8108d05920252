// The TAVRA Mini on the emulated bus, found by the vendor-request watcher beside the Linux driver library:
// held by another program, or refused by the system, it is told as a TAVRA is, and served in full once free.

#include "device_server/models/UsbDeviceManager.h"
#include "device_server/services/InaccessibleDevicesPublisher.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/models/TavraMiniParameterMap.h"
#include "tests/support/usb/OtherProgramUsbfsFile.h"
#include "tests/support/usb/ScopedFileOverrideDropped.h"
#include "tests/support/usb/UsbDeviceManagerOverUsb.h"

#include <gtest/gtest.h>

using tavra::test::EmulatedUsbBus;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    constexpr int miniProductId = 0x0013;
    constexpr unsigned int vendorInterface = 1; // the emulated Mini's

    class TavraMiniOverUsb : public ::testing::Test, protected tavra::test::UsbDeviceManagerOverUsb
    {
    protected:
        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";
        }

        void TearDown() override
        {
            if (manager != nullptr)
                manager->setRefusedVendorDevicesCallback (nullptr);
        }

        /** A Mini at a port, holding what a freshly plugged one holds. */
        std::shared_ptr<tavra::test::EmulatedVendorDevice> plugMini (const std::string& sysName)
        {
            auto mini = bus->plugOther ({ sysName });

            for (const auto& [address, bytes] : tavra::test::makeTavraMiniParameterValues())
                mini->setParameter (address, bytes);

            return mini;
        }

        /** The manager with the Mini's watcher, and the server's list of refused devices fed as the program feeds it. */
        void startServing()
        {
            startManager (true);
            refused = std::make_unique<InaccessibleDevicesPublisher> (*devices, devicesTree, juce::Array<juce::File>());
            manager->setRefusedVendorDevicesCallback ([this] { refused->setOtherRefusedDevices (manager->getRefusedVendorDevices()); });
        }

        juce::ValueTree miniNode() const
        {
            for (auto& device : manager->getDevices())
                if ((int) device->tree[shared::treeIds::pid] == miniProductId)
                    return device->tree;

            return {};
        }

        static juce::ValueTree masterVolume (const juce::ValueTree& device)
        {
            return shared::tree::findChildParameter (device.getChildWithName ("State").getChildWithName ("Outputs").getChild (0), "Vol");
        }

        juce::String theLog() const     { return log.getLines().joinIntoString ("\n"); }

        juce::ValueTree devicesTree { "Devices" };
        std::unique_ptr<InaccessibleDevicesPublisher> refused;
    };
}

// Another program claimed the Mini's vendor interface: no value of it can be read, so none is shown (no
// made-up one); it is said to be held, in its node and the tray, and read in full once the program lets go.
TEST_F (TavraMiniOverUsb, AMiniAnotherProgramHoldsIsShownHeldWithoutValuesAndReadInFullOnceItIsFree)
{
    auto mini = plugMini ("1-4");
    tavra::test::OtherProgramUsbfsFile other (EmulatedUsbBus::getShared().getDeviceNode ("1-4"));
    ASSERT_EQ (other.claim (vendorInterface), 0);
    startServing();

    juce::ValueTree node;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (node = miniNode()).isValid(); })) << theLog();
    EXPECT_TRUE ((bool) node[shared::treeIds::heldByOtherProgram]) << node.toXmlString();
    EXPECT_FALSE (node.getChildWithName ("State").isValid()) << node.toXmlString();
    EXPECT_EQ (trayLines(), "Maronel TAVRA Mini TM0001234 not controlled: held by another program (greyed)");
    pumpMessagesFor (UsbDeviceManager::heldRetryMs + 200);
    EXPECT_FALSE (miniNode().getChildWithName ("State").isValid()) << "still held: still no values";

    ASSERT_EQ (other.release (vendorInterface), 0);
    other.close();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return masterVolume (node = miniNode()).isValid(); }, 20000)) << theLog();
    EXPECT_FALSE (node.hasProperty (shared::treeIds::heldByOtherProgram));
    EXPECT_EQ ((double) masterVolume (node)["value"], -10.0);
    EXPECT_EQ (trayLines(), "");
}

// The system does not let the user at the seat open the Mini (no udev rule): it is listed with its model,
// its port and the reason, as a refused TAVRA is; once access is granted it is served, named after the
// texts it could not give when it was found.
TEST_F (TavraMiniOverUsb, ARefusedMiniIsListedWithItsPortAndOnceGrantedIsServedWithItsNameAndSerialNumber)
{
    auto mini = plugMini ("1-4");
    EmulatedUsbBus::getShared().setNodeAccessible ("1-4", false);

    // The watcher's thread starts with the test's own capabilities: both are the user at the seat.
    const tavra::test::ScopedFileOverrideDropped asTheUserAtTheSeat;
    startServing();

    const auto list = [&] { return devicesTree.getChildWithName (shared::treeIds::InaccessibleDevices); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return list().getNumChildren() == 1; })) << theLog();
    EXPECT_EQ (list().getChild (0)[shared::treeIds::port].toString(), "1-4");
    EXPECT_EQ (list().getChild (0)[shared::treeIds::reason].toString(), shared::treeIds::accessDeniedReason);
    EXPECT_EQ (list().getChild (0)[shared::treeIds::name].toString(), "TAVRA Mini");
    EXPECT_EQ ((int) list().getChild (0)[shared::treeIds::pid], miniProductId);
    EXPECT_FALSE (miniNode().isValid());

    EmulatedUsbBus::getShared().setNodeAccessible ("1-4", true); // the rule applied (udevadm trigger)
    juce::ValueTree node;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return masterVolume (node = miniNode()).isValid(); }, 20000)) << theLog();
    EXPECT_EQ (node[shared::treeIds::name].toString(), "TAVRAMini");
    EXPECT_EQ (node["serialNumber"].toString(), juce::String (std::string (tavra::test::tavraMiniSerialNumber)));
    EXPECT_FALSE (list().isValid()) << list().toXmlString();
}

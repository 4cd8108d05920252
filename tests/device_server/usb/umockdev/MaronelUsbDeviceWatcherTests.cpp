/*
 * Runs the watcher against an emulated USB bus and checks what it reports as devices are plugged
 * in, unplugged and moved. A test changes the bus, starts the watcher and reads the device
 * pointers its callbacks left in events. Devices present at the start are there once the
 * constructor returns, while later changes have to be waited for. A removed device stays alive
 * until removeDevice, so tests can still query it after its removal is reported.
 */
#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"
#include "tests/device_server/usb/umockdev/EmulatedBusTest.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using MaronelDevices::MaronelUsbDeviceWatcher;
using tavra::test::EmulatedUsbBus;
using tavra::test::WatcherEvents;

namespace
{
    // Both waits compare the total reported so far, not new reports: after one device found at the
    // start, the next is awaited with waitForAdded (2).
    class WatcherOnEmulatedBus : public tavra::test::EmulatedBusTest
    {
    protected:
        // The watcher reports from its own thread: no message loop needed.
        bool waitForAdded (size_t n)   { return tavra::test::waitUntil ([&] { return events.getAdded().size() >= n; }); }
        bool waitForRemoved (size_t n) { return tavra::test::waitUntil ([&] { return events.getRemoved().size() >= n; }); }
    };
}

TEST_F (WatcherOnEmulatedBus, ReportsADevicePresentAtStartBeforeTheConstructorReturns)
{
    bus->plug ({ "1-2", 5 });
    startWatcher();

    // There is no wait here, as the report must already be in; the assertion also guards index 0
    // below.
    ASSERT_EQ (events.getAdded().size(), 1u);
    auto* device = events.getAdded()[0];

    EXPECT_EQ (device->getIds(), std::make_pair (maker, std::uint16_t (0x0013)));
    EXPECT_EQ (device->getProductName(), "Maronel TAVRA Mini");
    EXPECT_EQ (device->getSerialNumber(), "TM0001234");
    EXPECT_EQ (device->getReleaseNumber(), 0x0114);
    EXPECT_FALSE (device->isOpen()) << "the device is closed again once its texts are read";
    // For "1-2" this is bus 1 times 256 plus port 2, so 258; the address 5 plays no part.
    EXPECT_EQ (watcher->getUid (device), 1 * 256 + 2);
    EXPECT_EQ (watcher->getUid (nullptr), -1);
}

TEST_F (WatcherOnEmulatedBus, ReportsOnlyTheProductsItsFilterAccepts)
{
    struct Case { std::vector<MaronelUsbDeviceWatcher::ProductId> filter; size_t expected; };

    const Case cases[] = {
        { { { maker, 0x0013 } }, 1 },                   // the Mini only
        { { { maker, MaronelUsbDeviceWatcher::anyProduct } }, 2 }, // any product of the maker
        { { { 0x1234, MaronelUsbDeviceWatcher::anyProduct } }, 0 },
    };

    bus->plug ({ "1-2", 5, maker, 0x0013 });
    bus->plug ({ "1-3", 6, maker, 0x000e });
    // Vendor 0x1235 with the Mini's product number: a filter comparing products alone would count
    // it in the first case.
    bus->plug ({ "1-4", 7, 0x1234 + 1, 0x0013 });

    for (const auto& c : cases)
    {
        WatcherEvents seen;
        // Declared after seen and so destroyed before it, because its callbacks hold a pointer to
        // seen.
        MaronelUsbDeviceWatcher w (c.filter, seen.added(), seen.removed(), std::chrono::milliseconds (40));
        EXPECT_EQ (seen.getAdded().size(), c.expected);
        EXPECT_EQ (w.getNumDevices(), c.expected);
    }
}

TEST_F (WatcherOnEmulatedBus, ReportsALaterArrivalAtTheNextScan)
{
    startWatcher();
    EXPECT_TRUE (events.getAdded().empty());

    bus->plug ({ "1-2", 5 });

    ASSERT_TRUE (waitForAdded (1));
    EXPECT_EQ (watcher->getUid (events.getAdded()[0]), 258);
}

TEST_F (WatcherOnEmulatedBus, ReportsARemovalOnceAndKeepsTheDeviceUntilRemoveDevice)
{
    bus->plug ({ "1-2", 5 });
    startWatcher();
    auto* device = events.getAdded().at (0);

    bus->unplug ("1-2");
    ASSERT_TRUE (waitForRemoved (1));
    tavra::test::pumpMessagesFor (300); // several more scans

    // Comparing the whole list catches both a wrong pointer and a repeated report from the later
    // scans.
    EXPECT_EQ (events.getRemoved(), std::vector<MaronelDevices::MaronelDevice*> { device });
    EXPECT_EQ (watcher->getUid (device), 258) << "the removed device keeps its uid until it is destroyed";
    EXPECT_EQ (device->getProductName(), "Maronel TAVRA Mini") << "the removed device is still alive";
    EXPECT_EQ (watcher->getNumDevices(), 0u);

    watcher->removeDevice (device);
    EXPECT_EQ (watcher->getUid (device), -1);
    watcher->removeDevice (device); // a second call finds nothing and does nothing
}

TEST_F (WatcherOnEmulatedBus, TellsApartDevicesOnTheSamePortOfDifferentHubs)
{
    bus->addHub ("1-1", 2);
    bus->addHub ("1-2", 3);
    bus->plug ({ "1-1.3", 4 });
    bus->plug ({ "1-2.3", 5 });
    startWatcher();

    const auto added = events.getAdded();
    ASSERT_EQ (added.size(), 2u);
    EXPECT_NE (watcher->getUid (added[0]), watcher->getUid (added[1]));

    bus->unplug ("1-2.3");
    ASSERT_TRUE (waitForRemoved (1));
    auto* gone = events.getRemoved()[0];
    // Either order of reporting is accepted; the next line ends the test if gone is neither
    // device, before stays is used.
    auto* stays = gone == added[0] ? added[1] : added[0];
    ASSERT_TRUE (gone == added[0] || gone == added[1]);

    watcher->removeDevice (gone);
    EXPECT_EQ (watcher->getNumDevices(), 1u);
    EXPECT_NE (watcher->getUid (stays), -1);
    EXPECT_EQ (events.getRemoved().size(), 1u);
}

TEST_F (WatcherOnEmulatedBus, ReportsADeviceRepluggedBetweenTwoScansAsRemovedAndAddedAgain)
{
    bus->plug ({ "1-2", 5 });
    // A second between scans leaves room to unplug and replug before the watcher looks again.
    startWatcher ({ { maker, 0x0013 } }, std::chrono::milliseconds (1000));
    auto* first = events.getAdded().at (0);

    // Out and in again on the same port before the next scan: the bus gives it a new address.
    bus->unplug ("1-2");
    bus->plug ({ "1-2", 9 });

    ASSERT_TRUE (waitForAdded (2));
    ASSERT_TRUE (waitForRemoved (1));
    EXPECT_EQ (events.getRemoved()[0], first);
    EXPECT_NE (events.getAdded()[1], first);
    EXPECT_EQ (watcher->getUid (events.getAdded()[1]), 1 * 256 + 2) << "a replug keeps its identity";
    // Old and new objects share uid 258 until removeDevice, so only the pointer tells them apart.
    EXPECT_EQ (watcher->getUid (first), 1 * 256 + 2);

    // Only the old object may go: dropping by uid could take its replacement too.
    watcher->removeDevice (first);
    EXPECT_EQ (watcher->getNumDevices(), 1u);
}

TEST_F (WatcherOnEmulatedBus, ReportsADeviceMovedToAnotherPortAsAddedThenRemoved)
{
    bus->plug ({ "1-2", 5 });
    startWatcher ({ { maker, 0x0013 } }, std::chrono::milliseconds (1000));
    auto* first = events.getAdded().at (0);

    bus->unplug ("1-2");
    bus->plug ({ "1-3", 6 });

    ASSERT_TRUE (waitForRemoved (1));
    ASSERT_TRUE (waitForAdded (2));
    EXPECT_EQ (events.getRemoved()[0], first);
    // Port 3 gives 259 where the first device had 258, so a move changes the uid.
    EXPECT_EQ (watcher->getUid (events.getAdded()[1]), 256 + 3);
}

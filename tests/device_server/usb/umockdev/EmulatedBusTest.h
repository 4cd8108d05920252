/*
 * Gives each test a fresh emulated USB bus and a recorder for what a device watcher reports. A
 * test plugs its devices into the bus and then calls startWatcher, which connects a new watcher to
 * the recorder's callbacks. The watcher uses both the bus and the recorder, so it has to be the
 * first of the three to go.
 */
#pragma once

#include "device_server/usb/vendor/MaronelUsbDeviceWatcher.h"
#include "tests/support/usb/EmulatedUsbBus.h"
#include "tests/device_server/usb/umockdev/WatcherEvents.h"

#include "TavraBuildSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace tavra::test
{
    /** A test with an emulated USB bus and a watcher over it; skipped unless umockdev's preload is active. */
    class EmulatedBusTest : public ::testing::Test
    {
    protected:
        static constexpr std::uint16_t maker = tavra::build::makerVendorId;
        static constexpr std::uint16_t mini = 0x0013;

        void SetUp() override
        {
            if (! EmulatedUsbBus::isAvailable())
                GTEST_SKIP() << "needs umockdev's preload library (run under umockdev-wrapper)";

            bus = std::make_unique<EmulatedUsbBus>();
        }

        void TearDown() override
        {
            /* Destroyed while the bus it watches still exists. */
            watcher.reset();
            bus.reset();
        }

        void startWatcher (std::vector<MaronelDevices::MaronelUsbDeviceWatcher::ProductId> filter = { { maker, mini } },
                           std::chrono::milliseconds interval = std::chrono::milliseconds (40))
        {
            watcher = std::make_unique<MaronelDevices::MaronelUsbDeviceWatcher> (std::move (filter), events.added(),
                                                                           events.removed(), interval);
        }

        std::unique_ptr<EmulatedUsbBus> bus;
        WatcherEvents events;
        /* Declared after the recorder, so it is also destroyed before it. */
        std::unique_ptr<MaronelDevices::MaronelUsbDeviceWatcher> watcher;
    };
}

// A TAVRA Mini on an emulated USB bus, found by the device server's vendor-request watcher and
// mirrored by a client on the loopback network.

#include "tests/support/models/ProductOverTheNetwork.h"
#include "tests/support/models/TavraMiniParameterMap.h"
#include "tests/support/usb/EmulatedUsbBus.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <algorithm>

// Outside an anonymous namespace: CTest names the tests after this type.
struct TavraMiniOnAnEmulatedBus
{
    using Bytes = std::vector<std::uint8_t>;

    static inline const tavra::test::ProductOverTheNetworkDescription description {
        .identity = { { "name", "TAVRAMini" }, { "serialNumber", "TM0001234" } },
        .shown = { "Outputs", 0, "Vol", -10.0 },
        .written = { "Outputs", 0, "Vol", -20.0 },
        .changed = { "Outputs", 0, "Mute", 1.0 },
        .meterLevels = { "[100, 200]", "[1, 2, 3]" },
        .commands = { 13 },
        .asksToQuitWhenUnplugged = true,
    };

    static constexpr tavra::test::EmulatedVendorDevice::Address masterVolume { 5, 0, 3 }, masterMute { 5, 0, 1 };
    static constexpr std::uint8_t parameterRequest = 1;

    std::string whyUnavailable() const
    {
        if (! tavra::test::EmulatedUsbBus::isAvailable())
            return "needs umockdev's preload library (run under umockdev-wrapper)";

        return simulator.isUsable() ? std::string() : "the simulated driver library is not built";
    }

    void plug()
    {
        bus = std::make_unique<tavra::test::EmulatedUsbBus>();
        mini = bus->plug ({ "1-2", 5 });

        for (const auto& [address, bytes] : tavra::test::makeTavraMiniParameterValues())
            mini->setParameter (address, bytes);

        mini->setMeterLevels (0, { 100, 200 });
        mini->setMeterLevels (1, { 1, 2, 3 });
    }

    UsbDeviceManager::Settings settings() const
    {
        UsbDeviceManager::Settings s;
        s.usbDevices = &simulator.getDeviceList();
        s.arrivalDelayMs = 100;
        return s;
    }

    /** -20 dB as the device keeps levels: rnd (dB × 256) in 4 bytes. */
    bool receivedTheWrite() const   { return mini->getParameter (masterVolume) == Bytes { 0x00, 0xEC, 0xFF, 0xFF }; }

    bool holdsTheWrite() const      { return receivedTheWrite(); }

    /** Parameter writes (vendor request 1, host to device) since the last forgetWrites. */
    int countWrites() const         { return countParameterWrites() - forgotten; }
    void forgetWrites()             { forgotten = countParameterWrites(); }

    void refuseWrites()             { mini->stallRequest (parameterRequest); }
    void acceptWrites()             { mini->answerRequest (parameterRequest); }

    /** The master muted on the device, and its change record queued (then the end of the queue). */
    void changeOnDevice()
    {
        mini->setParameter (masterMute, { 1 });
        mini->queueChangeRecords ({ 1, 0, 0, 5, 0xFF, 0, 0, 0 });
    }

    bool keptTheChange() const      { return mini->getParameter (masterMute) == Bytes { 1 }; }

    void unplug()                   { bus->unplug ("1-2"); }

    int countParameterWrites() const
    {
        const auto transfers = mini->vendorTransfers();
        return (int) std::count_if (transfers.begin(), transfers.end(),
                                    [] (const auto& t) { return t.request == parameterRequest && (t.requestType & 0x80) == 0; });
    }

    tavra::test::SimulatedUsbAudio simulator;
    std::unique_ptr<tavra::test::EmulatedUsbBus> bus;
    std::shared_ptr<tavra::test::EmulatedVendorDevice> mini;
    int forgotten = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P (TavraMini, ProductOverTheNetwork, TavraMiniOnAnEmulatedBus);

// The Linux driver library over emulated usbfs (umockdev), beside what the emulation itself costs and
// beside the simulated driver, in one run:
//
// - a SET CUR round trip (4 bytes to the TAVRA's master volume) through the Audio Class layer, the
//   binding and the library, against the same control transfer made with bare libusb on another emulated
//   TAVRA, samples taken in turn; goal: p99 at most 0.5 ms above the bare transfer's p99;
// - the 5 ms polling at rest (the change queue every tick, the clock every second tick) through the
//   library, and the same requests made with bare libusb on a polling timer of their own (the emulation's
//   own cost),
//   and the polling through the simulated driver; each as processor share and wake-ups per second above the
//   idle process, in alternating stretches (median of each). The library's polling costs what it adds to
//   the emulation plus one bare 5 ms wake-up (which the simulated path pays too); goal: at most the
//   simulated path's.
//
// It runs itself under umockdev-wrapper when umockdev's preload library is not active.
//
//   usb_audio_bench [samples, default 2000] [seconds per stretch, default 3] [--quick]

#include "bench/BenchFloorThread.h"
#include "bench/BenchSupport.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"
#include "device_server/usb/uac/UsbDevices.h"
#include "tests/support/usb/EmulatedUsbAudioDevice.h"

#include <juce_events/juce_events.h>

#include <libusb-1.0/libusb.h>

#include <unistd.h>

#include <cstdio>
#include <thread>

using namespace UacLib;
using tavra::bench::LoadMeter;
using tavra::test::EmulatedUsbAudioDevice;
using tavra::test::EmulatedUsbBus;

namespace
{
    constexpr uint8_t outputsUnit = 15, volumeSelector = 2, systemUnit = 60, changeQueueSelector = 13, internalClock = 41;

    juce::File libraryFile (const char* name)
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory()
                   .getSiblingFile ("lib").getChildFile (name);
    }

    /** The emulated TAVRA at a port reached with bare libusb, its audio-control interface claimed: what a
        request costs the emulation itself. */
    class BareTransfers
    {
    public:
        explicit BareTransfers (const std::string& location)
        {
            if (libusb_init (&context) < 0)
                return;

            libusb_device** list = nullptr;
            const auto count = libusb_get_device_list (context, &list);

            for (ssize_t i = 0; i < count && handle == nullptr; ++i)
            {
                uint8_t ports[7] {};
                const auto depth = libusb_get_port_numbers (list[i], ports, 7);
                auto name = std::to_string (libusb_get_bus_number (list[i]));

                for (int p = 0; p < depth; ++p)
                    name += (p == 0 ? "-" : ".") + std::to_string (ports[p]);

                if (name == location && libusb_open (list[i], &handle) == 0 && libusb_claim_interface (handle, 0) != 0)
                {
                    libusb_close (handle);
                    handle = nullptr;
                }
            }

            if (count >= 0)
                libusb_free_device_list (list, 1);
        }

        ~BareTransfers()
        {
            if (handle != nullptr)
            {
                libusb_release_interface (handle, 0);
                libusb_close (handle);
            }

            if (context != nullptr)
                libusb_exit (context);
        }

        bool isOpen() const noexcept    { return handle != nullptr; }

        bool setVolume (int32_t value)
        {
            uint8_t bytes[4] { (uint8_t) value, (uint8_t) (value >> 8), (uint8_t) (value >> 16), (uint8_t) (value >> 24) };
            return libusb_control_transfer (handle, 0x21, TUSBAUDIO_REQUEST_CUR, volumeSelector << 8, outputsUnit << 8, bytes, 4, 1000) == 4;
        }

        bool get (uint8_t entity, uint8_t selector, uint16_t length)
        {
            uint8_t bytes[8] {};
            return libusb_control_transfer (handle, 0xA1, TUSBAUDIO_REQUEST_CUR, selector << 8, entity << 8, bytes, length, 1000) >= 0;
        }

    private:
        libusb_context* context = nullptr;
        libusb_device_handle* handle = nullptr;
    };

    /** The polling's requests made bare, on a polling timer of their own as the device's are made: the
        queue on every tick, the clock's rate and validity on every second tick, all on the timer's thread. */
    struct BarePolling : private PollingTimer::Listener
    {
        explicit BarePolling (BareTransfers& t) : transfers (t)
        {
            timer.setChangeQueue ([this] { transfers.get (systemUnit, changeQueueSelector, 4); return std::optional<UacUnitControlId>(); },
                                  [] (UacUnitControlId) {});
            timer.addListener (this);
            timer.stop();
        }

        ~BarePolling() override
        {
            timer.stop();
            timer.removeListener (this);
        }

        void pollingTimerCallback() override {}
        int getCallsUntilDue() const override       { return notDue; }
        bool pollsOnTimerThread() const override    { return true; }

        bool pollOnTimerThread() override
        {
            transfers.get (internalClock, 1, 4);
            transfers.get (internalClock, 2, 1);
            return false;
        }

        BareTransfers& transfers;
        PollingTimer timer;
    };

    /** One device's Audio Class layer, polled as a device interface polls it. */
    struct PolledDevice
    {
        explicit PolledDevice (UsbDeviceHandle* handle)
            : audio (handle), synchroniser (*audio.findExtensionUnitsByCode (0).front(), changeQueueSelector)
        {
            synchroniser.addHandler (outputsUnit, 0, {}, [] (UacUnitControlId) {});
            synchroniser.attachTo (timer);
            clock = audio.getClockSource (0);
            timer.addListener (clock);
            timer.stop();
        }

        ~PolledDevice()
        {
            timer.stop();
            timer.removeListener (clock);
        }

        UsbAudioDevice audio;
        UacStateSynchroniser synchroniser;
        PollingTimer timer;
        UacClockSource* clock = nullptr;
    };

    /** The device list over a driver library, and the device it lists at a uid once it is there. */
    UsbDeviceHandle* waitForDevice (UsbDevices& devices, const juce::String& uidEnd)
    {
        UsbDeviceHandle* found = nullptr;

        tavra::test::pumpMessagesUntil ([&]
        {
            for (auto* handle : devices.getDevices())
                if (handle->getDevice().getUid().endsWith (uidEnd))
                    found = handle;

            return found != nullptr;
        });

        if (found != nullptr)
            found->getDevice().open();

        return found;
    }

    void onMessageThread (std::function<void()> function)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { function(); done.signal(); });
        done.wait();
    }

    LoadMeter::Load measureFor (int milliseconds)
    {
        const LoadMeter meter;
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
        return meter.read();
    }

    struct Stretches
    {
        std::vector<double> share, wakeups, requests;

        void add (const LoadMeter::Load& load, const LoadMeter::Load& idle, double requestsPerSecond = 0.0)
        {
            share.push_back (load.percentOfCore - idle.percentOfCore);
            wakeups.push_back (load.wakeupsPerSecond - idle.wakeupsPerSecond);
            requests.push_back (requestsPerSecond);
        }

        double medianShare() const      { return tavra::bench::median (share); }
        double medianWakeups() const    { return tavra::bench::median (wakeups); }
        double medianRequests() const   { return tavra::bench::median (requests); }

        /** Share of a core per request a second: what one request costs. */
        double medianSharePerRequest() const
        {
            std::vector<double> each;

            for (size_t i = 0; i < share.size(); ++i)
                if (requests[i] > 0.0)
                    each.push_back (share[i] / requests[i]);

            return tavra::bench::median (each);
        }
    };

    /** The Audio Class requests the simulated devices answered since the count was last cleared, which it is. */
    double takeRequestCount (const tavra::test::SimulatedDeviceMachine& machine)
    {
        const auto calls = juce::StringArray::fromLines (juce::String (machine.execute ("calls").text));
        machine.execute ("clear-calls");
        double count = 0;

        for (const auto& line : calls)
            if (line.startsWith ("TUSBAUDIO_AudioControlRequest"))
                count += line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

        return count;
    }

    int runUnderUmockdev (char** argv)
    {
        std::vector<char*> command { const_cast<char*> ("umockdev-wrapper") };

        for (auto** a = argv; *a != nullptr; ++a)
            command.push_back (*a);

        command.push_back (nullptr);
        ::execvp (command[0], command.data());
        std::fprintf (stderr, "needs umockdev-wrapper (Debian's umockdev) on the path\n");
        return 1;
    }
}

int main (int argc, char** argv)
{
    // Read before the program starts itself again under the wrapper: a refused command line ends here.
    const tavra::bench::Arguments arguments (argc, argv, { "samples", "seconds-per-stretch" });

    if (! EmulatedUsbBus::isAvailable())
        return runUnderUmockdev (argv);

    const int samples = arguments.count (1, 2000, 100, 10, 100000);
    const int stretchMs = 1000 * arguments.count (2, 3, 1, 1, 600);
    const int rounds = arguments.pick (7, 2);
    juce::ScopedJuceInitialiser_GUI juce;

    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);
    ::setenv ("TAVRA_USB_DRIVER", "usb", 1);

    auto& bus = EmulatedUsbBus::getShared();
    tavra::test::SimulatedDeviceMachine machine;

    {
        // Ours at 1-2 through the library; the bare floor at 1-3 under another vendor's id, so that the library
        // leaves it alone (umockdev's usbfs files are always ready for writing: libusb looks at every file it
        // has open after each transfer, which a real one does not make it do); the simulated path's TAVRA in
        // the same machine.
        auto ours = EmulatedUsbAudioDevice::plug (bus, machine, "1-2", 20, { "tavra", "USB\\BENCH\\OURS" });
        EmulatedUsbAudioDevice::Settings floorSettings { "tavra", "USB\\BENCH\\FLOOR" };
        floorSettings.vendorId = tavra::build::makerVendorId + 1;
        auto floorDevice = EmulatedUsbAudioDevice::plug (bus, machine, "1-3", 21, floorSettings);
        machine.plug ("tavra", "USB\\BENCH\\SIMULATED");

        UsbDevices usbDevices (UsbAudioDriver::load (libraryFile ("libtavra_usbaudio_linux.so")));
        UsbDevices simulatedDevices (UsbAudioDriver::load (libraryFile ("libtavra_usbaudio_sim.so")));
        auto* usbHandle = waitForDevice (usbDevices, "\\1-2");
        auto* simulatedHandle = waitForDevice (simulatedDevices, "USB\\BENCH\\SIMULATED");
        BareTransfers bare ("1-3");

        goals.expect (ours != nullptr && floorDevice != nullptr && usbHandle != nullptr && simulatedHandle != nullptr && bare.isOpen(),
                      "the emulated TAVRAs and the simulated one are there");

        if (usbHandle == nullptr || simulatedHandle == nullptr || ! bare.isOpen())
            return goals.exitCode();

        PolledDevice usb (usbHandle), simulated (simulatedHandle);
        auto& volume = *usb.audio.findUnit (outputsUnit);

        // SET CUR round trips, ours and the bare transfer's in turn.
        std::vector<double> ourTimes, bareTimes;
        int failures = 0;

        for (int i = 0; i < samples; ++i)
        {
            const int32_t value = -256 * (i % 40);
            auto start = tavra::bench::nowMs();
            failures += bare.setVolume (value) ? 0 : 1;
            bareTimes.push_back (tavra::bench::nowMs() - start);

            start = tavra::bench::nowMs();
            failures += volume.setCur32 (volumeSelector, 0, value) == statusOk ? 0 : 1;
            ourTimes.push_back (tavra::bench::nowMs() - start);
        }

        goals.expect (failures == 0, "every SET CUR succeeded");
        std::printf ("SET CUR 4 bytes over emulated usbfs, %s samples each, taken in turn:\n", tavra::bench::formatFigure (samples).c_str());
        tavra::bench::printSpread ("  bare libusb transfer (the emulation's own cost)", bareTimes, (size_t) samples);
        tavra::bench::printSpread ("  through the Audio Class layer and the library", ourTimes, (size_t) samples);
        const auto above = tavra::bench::percentile (ourTimes, 0.99) - tavra::bench::percentile (bareTimes, 0.99);
        std::printf ("  p99 above the bare transfer's: %s ms; p50 above: %s ms\n", tavra::bench::formatFigure (above).c_str(),
                     tavra::bench::formatFigure (tavra::bench::percentile (ourTimes, 0.5) - tavra::bench::percentile (bareTimes, 0.5)).c_str());

        // The polling at rest, in alternating stretches.
        Stretches usbPolling, simulatedPolling, barePolling, bareWakeup;
        uint32_t usbTicks = 0, simulatedTicks = 0;
        double usbWall = 0, simulatedWall = 0;

        tavra::bench::runMessageLoopWhile ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the loop settles

            const auto polled = [&] (PolledDevice& device, Stretches& into, uint32_t& ticks, double& wall, const LoadMeter::Load& idle)
            {
                const auto before = device.timer.getThreadTickCount();
                const auto start = tavra::bench::nowMs();
                takeRequestCount (machine);
                onMessageThread ([&] { device.timer.start(); });
                const auto load = measureFor (stretchMs);
                const auto requests = takeRequestCount (machine);
                onMessageThread ([&] { device.timer.stop(); });
                into.add (load, idle, requests * 1000.0 / stretchMs);
                ticks += device.timer.getThreadTickCount() - before;
                wall += tavra::bench::nowMs() - start;
            };

            for (int round = 0; round < rounds; ++round)
            {
                const auto idle = measureFor (stretchMs / 2);

                polled (usb, usbPolling, usbTicks, usbWall, idle);
                polled (simulated, simulatedPolling, simulatedTicks, simulatedWall, idle);

                {
                    BarePolling barePolled (bare);
                    takeRequestCount (machine);
                    onMessageThread ([&] { barePolled.timer.start(); });
                    const auto load = measureFor (stretchMs);
                    barePolling.add (load, idle, takeRequestCount (machine) * 1000.0 / stretchMs);
                    onMessageThread ([&] { barePolled.timer.stop(); });
                }

                {
                    const tavra::bench::FloorThread floorThread;
                    bareWakeup.add (measureFor (stretchMs), idle);
                }
            }
        });

        // The emulation's cost of as many requests as the library's polling made, from what the bare requests cost each.
        const auto emulationShare = barePolling.medianSharePerRequest() * usbPolling.medianRequests();
        const auto ourCost = usbPolling.medianShare() - emulationShare + bareWakeup.medianShare();

        using tavra::bench::formatFigure;
        // Shares above the idle process: a stretch can come out below it.
        const auto beyondIdle = [] (double share) { return (share >= 0.0 ? "+" : "") + formatFigure (share, "%"); };
        std::printf ("The 5 ms polling at rest, above the idle process (median of %d stretches of %s ms each):\n", rounds, formatFigure (stretchMs).c_str());
        std::printf ("  bare thread waking every 5 ms            %9s of a core  %7s wake-ups/s\n",
                     beyondIdle (bareWakeup.medianShare()).c_str(), formatFigure (bareWakeup.medianWakeups()).c_str());
        std::printf ("  simulated driver                         %9s of a core  %7s wake-ups/s\n",
                     beyondIdle (simulatedPolling.medianShare()).c_str(), formatFigure (simulatedPolling.medianWakeups()).c_str());
        std::printf ("  bare libusb, the same requests           %9s of a core  %7s wake-ups/s  %5s requests/s (the emulation's own cost)\n",
                     beyondIdle (barePolling.medianShare()).c_str(), formatFigure (barePolling.medianWakeups()).c_str(),
                     formatFigure (barePolling.medianRequests()).c_str());
        std::printf ("  the library over emulated usbfs          %9s of a core  %7s wake-ups/s  %5s requests/s\n",
                     beyondIdle (usbPolling.medianShare()).c_str(), formatFigure (usbPolling.medianWakeups()).c_str(),
                     formatFigure (usbPolling.medianRequests()).c_str());
        std::printf ("  the emulation's cost of as many bare requests  %s of a core\n", beyondIdle (emulationShare).c_str());
        std::printf ("  the library's own: above that, with one 5 ms wake-up  %s of a core\n", beyondIdle (ourCost).c_str());

        // A quick run, which the test command runs beside everything else, asks only that the polling ran: a
        // machine that busy delays ticks, and the figures of such a run are not judged anyway.
        const auto share = goals.isQuick() ? 0.5 : 0.9;
        const auto due = [&] (double wall) { return (size_t) (share * wall / PollingTimer::intervalMs); };
        const auto what = [&] (const char* polling) { return std::string ("ticks of ") + polling + " (at least " + formatFigure (share * 100.0, "%") + " of those due)"; };
        goals.expectSamples (usbTicks, due (usbWall), what ("the library's polling").c_str());
        goals.expectSamples (simulatedTicks, due (simulatedWall), what ("the simulated driver's polling").c_str());

        auto setAbove = tavra::bench::percentileOf (ourTimes, 0.99, (size_t) samples);
        setAbove.value -= tavra::bench::percentile (bareTimes, 0.99);
        goals.atMost ("SET CUR p99 above the emulation's own", setAbove, 0.5, "ms");
        goals.atMost ("polling at rest, the library's own cost against the simulated driver's", ourCost - simulatedPolling.medianShare(), 0.0,
                      "% of a core");

        ours->unplug();
        floorDevice->unplug();
        machine.unplug ("USB\\BENCH\\SIMULATED");
        tavra::test::pumpMessagesUntil ([&] { return usbDevices.getDevices().empty() && simulatedDevices.getDevices().empty(); });
    }

    return goals.exitCode();
}

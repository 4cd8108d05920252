// Prints, for the EuCon monitor section bound to one simulated TAVRA behind the device server, with the
// fake EuCon library playing the surface (its events come from a thread of its own):
//  - p50/p99 of a master-volume move on the surface until the device holds it (SET CUR);
//  - p50/p99 of a front-panel change at the device until the surface's knob shows it;
//    both on isolated changes; goal p99 at most 10 ms each;
//  - 1000 surface events a second for 10 s: the rate reached, and whether the tree and the device then
//    hold the last value the surface sent (goal: both equal to it).
//
// It exits with 1 when a goal is missed or samples are lost.
//
//   scripts/with-test-network.sh build/bin/eucon_surface_bench [samples, default 200] [seconds of load, default 10]

#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/control_surface/TavraProcessorMonitor.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/eucon/FakeEuCon.h"
#include "tests/support/models/UsbDeviceServer.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    using tavra::bench::nowMs;
    using tavra::bench::percentile;
    using tavra::test::pumpMessagesUntil;
    namespace fake = tavra::test::eucon;

    const std::string instanceId = "USB\\SIM\\TAVRA-EUCON-BENCH";

    /** The level as the device holds it: dB × 256, little endian, in hex. */
    juce::String deviceBytes (double dB)
    {
        const auto raw = (int32_t) juce::roundToInt (dB * 256.0);
        return juce::String::toHexString (&raw, 4, 0);
    }

    void printPercentiles (const char* what, const std::vector<double>& samples)
    {
        std::printf ("%-58s p50 %7.2f ms   p99 %7.2f ms   (%zu samples)\n", what, percentile (samples, 0.5), percentile (samples, 0.99), samples.size());
    }
}

int main (int argc, char** argv)
{
    const int samples = argc > 1 ? juce::jlimit (10, 100000, juce::String (argv[1]).getIntValue()) : 200;
    const int loadSeconds = argc > 2 ? juce::jlimit (1, 600, juce::String (argv[2]).getIntValue()) : 10;

    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::ScopedConfigHome configHome;
    tavra::bench::Goals goals;

    tavra::test::SimulatedUsbAudio simulator;

    if (tavra::bench::plugSimulatedDevice (simulator, "tavra", instanceId) == nullptr)
        return 1;

    UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
    tavra::platform::EuConLibrary::bind (TAVRA_FAKE_EUCON_LIBRARY);

    auto server = std::make_unique<tavra::test::UsbDeviceServer> (tavra::test::makeUniqueServiceType ("_te"),
                                                                   UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
    const auto devices = server->server.getDevicesTree();

    if (! pumpMessagesUntil ([&] { return devices.getChildWithName ("Device").getChildWithName ("State").isValid(); }, 30000))
    {
        std::fprintf (stderr, "the device server never published the TAVRA\n");
        return 1;
    }

    const auto device = devices.getChildWithName ("Device");
    const auto state = device.getChildWithName ("State");
    const auto volume = shared::tree::findChildParameter (state.getChildWithName ("Outputs").getChildWithProperty ("index", 0), "Vol");
    const juce::String control = juce::String (instanceId) + " 15 2 0";
    auto deviceHolds = [&] (double dB) { return juce::String (simulator.execute ("get " + control).text).trim() == deviceBytes (dB); };

    // The service as the control-surface adapter fills it from the device's value models.
    auto service = std::make_shared<shared::ValueModelService>();

    for (const auto& vm : device.getChildWithName ("VMs"))
        service->addValueModel (vm);

    auto monitor = std::make_unique<TavraProcessorMonitor> (state.getChildWithName ("Outputs"), state.getChildWithName ("Routers"), state, service);
    monitor->setReceivingSurfaceEvents (true);
    const auto knob = fake::primitiveAt (fake::findControl ("master_volume", monitor->getHandle()), 0);

    if (knob == nullptr || ! volume.isValid())
    {
        std::fprintf (stderr, "the master volume knob is not bound\n");
        return 1;
    }

    // Surface move -> SET CUR.
    {
        std::vector<double> times;

        for (int i = 0; i < samples; ++i)
        {
            const double dB = -20.0 - (i % 20);
            const auto start = nowMs();
            fake::surfaceSetsFloat (knob, (float) dB);

            if (! pumpMessagesUntil ([&] { return deviceHolds (dB); }, 5000))
                break;

            times.push_back (nowMs() - start);
        }

        printPercentiles ("surface move -> SET CUR on the device (isolated):", times);
        goals.expectSamples (times.size(), (size_t) samples, "surface moves that reached the device");
        goals.atMost ("surface move -> SET CUR, p99", percentile (times, 0.99), 10.0, "ms");
    }

    // Front-panel change -> the knob on the surface.
    {
        std::vector<double> times;

        for (int i = 0; i < samples; ++i)
        {
            const double dB = -50.0 - (i % 20);
            const auto start = nowMs();
            simulator.execute ("set " + control + " " + deviceBytes (dB));

            if (! pumpMessagesUntil ([&] { return fake::object (knob).currentFloat == (float) dB; }, 5000))
                break;

            times.push_back (nowMs() - start);
        }

        printPercentiles ("front-panel change -> the surface's knob (isolated):", times);
        goals.expectSamples (times.size(), (size_t) samples, "front-panel changes that reached the surface");
        goals.atMost ("front-panel change -> surface, p99", percentile (times, 0.99), 10.0, "ms");
    }

    // A surface sending 1000 events a second.
    {
        const auto start = nowMs();
        const auto end = start + loadSeconds * 1000.0;
        int sent = 0;
        double last = 0.0;

        for (auto due = start; due < end; due += 1.0)
        {
            last = -1.0 - (sent % 60);
            fake::surfaceSetsFloat (knob, (float) last);
            ++sent;

            if (const auto wait = due + 1.0 - nowMs(); wait > 0)
                tavra::test::pumpMessagesFor ((int) std::ceil (wait));
        }

        const auto rate = sent / ((nowMs() - start) / 1000.0);
        const auto delivered = fake::waitUntilDelivered (tavra::test::waitLimitMs);
        const auto settled = pumpMessagesUntil ([&] { return (double) volume["value"] == last && deviceHolds (last); }, 5000);

        std::printf ("%-58s %d events, %.0f a second; tree %.1f dB, device %s, last sent %.1f dB\n",
                     "surface events for the load time:", sent, rate, (double) volume["value"],
                     juce::String (simulator.execute ("get " + control).text).trim().toRawUTF8(), last);
        goals.expect (delivered, "every surface event was delivered");
        goals.atLeast ("surface events a second", rate, 950.0, "/s");
        goals.expect (settled, "the tree and the device hold the surface's last value");
    }

    monitor.reset();
    server.reset();
    UacLib::ClockManager::deleteInstance();
    return goals.exitCode();
}

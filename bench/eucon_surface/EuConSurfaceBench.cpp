// Prints, for the EuCon surface's node of one simulated TAVRA behind the device server, built as the
// program builds it (the control-surface adapter over the published devices), with the fake EuCon library
// playing the surface (its events come from a thread of its own):
//  - each plug of the TAVRA until its node is complete (registered with the library): the longest the
//    message thread was held in that time (the longest gap between the callbacks of a 1 ms timer);
//    goal at most 100 ms, the longest of all plugs;
//  - p50/p99 of a master-volume move on the surface until the device holds it (SET CUR);
//  - p50/p99 of a front-panel change at the device until the surface's knob shows it;
//    both on isolated changes (the next once the server has read every report the last one made the
//    device queue); goal p99 at most 10 ms each;
//  - 1000 surface events a second for 10 s: the rate reached (goal at least 950 a second), whether the
//    tree and the device then hold what the surface shows, and whether the surface still shows the last
//    value it sent (goal: not overwritten by the server's echo of an earlier value).
//
// It exits with 1 when a goal is missed, a check fails or samples are lost. --quick: 1 plug, 20 samples,
// 1 s of load, no figure judged.
//
//   scripts/with-test-network.sh build/bin/eucon_surface_bench [samples, default 200] [seconds of load, default 10]
//                                                              [plugs, default 5] [--quick]

#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/app/NetworkDeviceFilter.h"
#include "device_server/control_surface/ControlSurfaceAdapter.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/eucon/FakeEuCon.h"
#include "tests/support/models/UsbDeviceServer.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    using tavra::bench::nowMs;
    using tavra::bench::percentileOf;
    using tavra::test::pumpMessagesUntil;
    namespace fake = tavra::test::eucon;

    const std::string instanceId = "USB\\SIM\\TAVRA-EUCON-BENCH";
    const std::string nodeId = "14_MDM_EUCON";

    /** The level as the device holds it: dB × 256, little endian, in hex. */
    juce::String deviceBytes (double dB)
    {
        const auto raw = (int32_t) juce::roundToInt (dB * 256.0);
        return juce::String::toHexString (&raw, 4, 0);
    }

    bool nodeRegistered()
    {
        const auto node = fake::findNode (nodeId);
        return node != nullptr && fake::object (node).registered;
    }

    /** The longest gap between the callbacks of a 1 ms timer while it runs: the longest anything held
        the message thread.
    */
    class MessageThreadHolds : private juce::Timer
    {
    public:
        MessageThreadHolds()            { startTimer (1); }
        ~MessageThreadHolds() override  { stopTimer(); }

        /** A hold still going counts up to now. */
        double getLongestMs() const     { return std::max (longest, nowMs() - last); }

    private:
        void timerCallback() override
        {
            const auto now = nowMs();
            longest = std::max (longest, now - last);
            last = now;
        }

        double last = nowMs(), longest = 0.0;
    };
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "samples", "load-seconds", "plugs" });
    const int samples = arguments.count (1, 200, 20, 10, 100000);
    const int loadSeconds = arguments.count (2, 10, 1, 1, 600);
    const int plugs = arguments.count (3, 5, 1, 1, 100);

    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::ScopedConfigHome configHome;
    tavra::bench::Goals goals (arguments);

    tavra::test::SimulatedUsbAudio simulator;
    UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
    tavra::platform::EuConLibrary::bind (TAVRA_FAKE_EUCON_LIBRARY);

    auto server = std::make_unique<tavra::test::UsbDeviceServer> (tavra::test::makeUniqueServiceType ("_te"),
                                                                   UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
    const auto devices = server->server.getDevicesTree();
    auto adapter = std::make_unique<ControlSurfaceAdapter> (&server->commands, devices,
        [] (const juce::ValueTree& tree, std::vector<int> ids, ControlSurfaceAdapter::DeviceCallback added, ControlSurfaceAdapter::DeviceCallback removed)
        {
            return std::make_shared<NetworkDeviceFilter> (tree, std::move (ids), std::move (added), std::move (removed));
        });

    // Plug -> the node complete: what the device server's message thread was held for meanwhile.
    {
        std::vector<double> holds;

        for (int i = 0; i < plugs; ++i)
        {
            if (i > 0)
            {
                simulator.execute ("unplug " + instanceId);

                if (! pumpMessagesUntil ([&] { return ! devices.getChildWithName ("Device").isValid() && fake::findNode (nodeId) == nullptr; }))
                {
                    std::fprintf (stderr, "the unplugged TAVRA's node was not taken down\n");
                    break;
                }
            }

            // The fake records every call, millions a node: the last plug's would weigh on this one.
            fake::clearCalls();
            const MessageThreadHolds held;
            const auto start = nowMs();

            if (tavra::bench::plugSimulatedDevice (simulator, "tavra", instanceId) == nullptr || ! pumpMessagesUntil (nodeRegistered))
                break;

            holds.push_back (held.getLongestMs());
            std::printf ("plug %d: node complete after %s ms, the message thread held for at most %s ms\n", i + 1,
                         tavra::bench::formatFigure (nowMs() - start).c_str(), tavra::bench::formatFigure (holds.back()).c_str());
        }

        goals.atMost ("plug -> node complete, the longest hold of the message thread", percentileOf (holds, 1.0, (size_t) plugs), 100.0, "ms");
    }

    const auto device = devices.getChildWithName ("Device");
    const auto state = device.getChildWithName ("State");
    const auto volume = shared::tree::findChildParameter (state.getChildWithName ("Outputs").getChildWithProperty ("index", 0), "Vol");
    const auto knob = fake::primitiveAt (fake::findControl ("master_volume"), 0);
    const juce::String control = juce::String (instanceId) + " 15 2 0";
    auto deviceHolds = [&] (double dB) { return juce::String (simulator.execute ("get " + control).text).trim() == deviceBytes (dB); };

    if (knob == nullptr || ! volume.isValid())
    {
        std::fprintf (stderr, "the master volume knob is not bound\n");
        return 1;
    }

    // Every setting the host writes makes the device queue a report, which the server reads in its own
    // time: until it has read them all, a change that follows waits behind them (or, once the device's
    // queue is full, is dropped by the device).
    const auto reportsRead = [&]
    {
        const auto queued = [&] { return juce::String (simulator.execute ("list").text).fromFirstOccurrenceOf (instanceId, false, false)
                                             .fromFirstOccurrenceOf ("queued=", false, false).getIntValue(); };
        return pumpMessagesUntil ([&] { return queued() == 0; }, 5000) && tavra::test::pumpPostedMessages();
    };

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

            if (! reportsRead())
            {
                std::fprintf (stderr, "the server did not read the device's reports of a surface move\n");
                break;
            }
        }

        tavra::bench::printSpread ("surface move -> SET CUR on the device (isolated):", times, (size_t) samples);
        goals.atMost ("surface move -> SET CUR, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");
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

        tavra::bench::printSpread ("front-panel change -> the surface's knob (isolated):", times, (size_t) samples);
        goals.atMost ("front-panel change -> surface, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");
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
        const auto shown = [&] { return (double) fake::object (knob).currentFloat; };
        const auto settled = pumpMessagesUntil ([&] { return (double) volume["value"] == shown() && deviceHolds (shown()); }, 5000);

        using tavra::bench::formatFigure;
        std::printf ("%-60s %s events, %s a second; surface %s dB, tree %s dB, device %s, last sent %s dB\n",
                     "surface events for the load time:", formatFigure (sent).c_str(), formatFigure (rate).c_str(), formatFigure (shown()).c_str(),
                     formatFigure ((double) volume["value"]).c_str(), juce::String (simulator.execute ("get " + control).text).trim().toRawUTF8(),
                     formatFigure (last).c_str());
        goals.expect (delivered, "every surface event was delivered");
        goals.expect (settled, "the tree and the device hold the value the surface shows");
        goals.atLeast ("surface events a second", rate, 950.0, "/s");

        // Whether the server's echo of an earlier value lands after the surface's last one depends on how far
        // its message thread is behind the events: a figure, not a check.
        goals.atMost ("surface's last value overwritten by an echo of an earlier one", shown() == last ? 0.0 : 1.0, 0.0, "times");
    }

    adapter.reset();
    server.reset();
    UacLib::ClockManager::deleteInstance();
    return goals.exitCode();
}

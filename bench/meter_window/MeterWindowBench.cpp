// The metering window's content as it runs: the header and the extended meter bridge of the simulated
// TAVRA's PRE set (16 meters), in a window on the display, fed through the device server: a server in
// this process with the simulated TAVRA, whose meter memory gets the levels, and a client whose meter
// client receives them as the control program's does. Measured in two stretches.
//
// 1. Moving: every meter gets a new level every frame (25 a second), so each frame repaints every bar.
//    Figures: the time the window takes to paint one frame (its whole paint pass, p50 and p99) and this
//    process's share of one core (the server in it included). Goals: p99 at most 8 ms, share at most 10 %.
// 2. Standing still: the same levels are handed in every frame; once the bars have fallen to them,
//    paints per second. Goal: 0.
//
//   scripts/with-test-network.sh build/bin/meter_window_bench [seconds per stretch, default 10] [--quick]
//
// Needs a display (the test network's Xvfb). Exits with 1 when a goal is missed or fewer than half the
// frames were timed. --quick: stretches of 1 s, no figure judged.

#include "bench/BenchSupport.h"
#include "control_app/panels/meters/MeterBridge.h"
#include "control_app/shell/TeskWindowContent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/usb/ScopedSimulatedClocks.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

using namespace tavra::bench;

namespace
{
    constexpr double paintGoalMs = 8.0;
    constexpr double shareGoalPercent = 10.0;
    constexpr int framesPerSecond = 25;
    constexpr int settleMs = 4000;   // longer than a bar takes to fall from full scale (2.64 s)
    constexpr int preMeterEntity = 14;

    /** The look and feel of the window, noting when a paint pass begins: the peer asks it for the
        pass's graphics context first.
    */
    struct PassTimingLookAndFeel : shared::ui::TeskDarkLookAndFeel
    {
        std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                              const juce::RectangleList<int>& initialClip) override
        {
            passStart = nowMs();
            return shared::ui::TeskDarkLookAndFeel::createGraphicsContext (image, origin, initialClip);
        }

        double passStart = 0.0;
    };

    /** The top of the window: counts its paint passes and, while recording, times each (from its
        graphics context to its paintOverChildren, which ends it).
    */
    class PaintProbe : public juce::Component
    {
    public:
        PaintProbe (std::unique_ptr<juce::Component> c, PassTimingLookAndFeel& l) : content (std::move (c)), timing (l)
        {
            setOpaque (true);
            addAndMakeVisible (*content);
        }

        void paintOverChildren (juce::Graphics&) override
        {
            ++paints;

            if (recording)
            {
                std::lock_guard<std::mutex> lock (mutex);
                times.push_back (nowMs() - timing.passStart);
            }
        }

        void resized() override                 { content->setBounds (getLocalBounds()); }

        std::vector<double> takeTimes()
        {
            std::lock_guard<std::mutex> lock (mutex);
            return std::move (times);
        }

        std::atomic<int> paints { 0 };
        std::atomic<bool> recording { false };

    private:
        std::unique_ptr<juce::Component> content;
        PassTimingLookAndFeel& timing;
        std::mutex mutex;
        std::vector<double> times;
    };

    /** Writes the shown set's levels into the device every frame: a sweep per meter while moving, fixed
        ones when still.
    */
    class LevelFeeder : private juce::Timer
    {
    public:
        /** writeLevels puts the meters' levels into the device's meter memory. */
        LevelFeeder (MeterBridge& b, std::function<void (const juce::Array<juce::var>&)> write)
            : bridge (b), writeLevels (std::move (write))  { startTimerHz (framesPerSecond); }
        ~LevelFeeder() override                             { stopTimer(); }

        std::atomic<bool> moving { true };

    private:
        void timerCallback() override
        {
            auto* group = bridge.getGroup();

            if (group == nullptr)
                return;

            juce::Array<juce::var> levels;
            ++frame;

            for (int i = 0; i < group->getNumMeters(); ++i)
            {
                // Each meter sweeps between silence and full scale at its own phase.
                const auto phase = moving ? (double) frame * 0.35 + i * 0.7 : i * 0.7;
                levels.add ((int) (65535.0 * (0.5 + 0.5 * std::sin (phase))));
            }

            writeLevels (levels);
        }

        MeterBridge& bridge;
        std::function<void (const juce::Array<juce::var>&)> writeLevels;
        int frame = 0;
    };
}

int main (int argc, char** argv)
{
    const Arguments arguments (argc, argv, { "seconds-per-stretch" });
    const auto seconds = arguments.count (1, 10, 1, 1, 600);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "meter_window_bench needs a display: run it with scripts/with-test-network.sh\n");
        return 1;
    }

    tavra::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    ScopedQuietLog quiet;
    PassTimingLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    Goals goals (arguments);

    {
        // The device server in this process with the simulated TAVRA, and a client of it.
        const std::string instanceId = "USB\\SIM\\TAVRA-METER-BENCH";
        tavra::test::TemporaryFolder folder;
        tavra::test::ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        tavra::test::SimulatedUsbAudio simulator;

        if (! simulator.isUsable() || simulator.plug ("tavra", instanceId) == nullptr)
        {
            std::fprintf (stderr, "cannot plug the simulated TAVRA\n");
            return 1;
        }

        tavra::test::ScopedSimulatedClocks clocks (simulator);
        const auto serviceType = tavra::test::makeUniqueServiceType ("_mw");
        tavra::test::UsbDeviceServer server (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
        tavra::test::TestClient client (serviceType, tavra::test::makeUniqueNodeId());
        const auto mirroredMeters = [&] { return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device").getChildWithName ("Meters"); };

        if (! tavra::test::pumpMessagesUntil ([&] { return mirroredMeters().getNumChildren() >= 2; }, 30000))
        {
            std::fprintf (stderr, "the client never received the TAVRA's meters\n");
            return 1;
        }

        auto bridgeOwner = std::make_unique<MeterBridge> (client.meters, true);
        auto& bridge = *bridgeOwner;
        PaintProbe window (std::make_unique<TeskWindowContent> ("METERING", std::move (bridgeOwner)), lookAndFeel);
        window.setSize (1100, 560);
        bridge.setMeters (mirroredMeters());
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);

        // The PRE set's memory on the device (16-bit levels, low byte first), which the server reads and sends.
        std::atomic<bool> written { true };
        LevelFeeder feeder (bridge, [&] (const juce::Array<juce::var>& levels)
        {
            juce::String hex;

            for (const auto& level : levels)
                hex << juce::String::toHexString ((int) level & 0xff).paddedLeft ('0', 2)
                    << juce::String::toHexString (((int) level >> 8) & 0xff).paddedLeft ('0', 2);

            written = simulator.execute ("set-mem " + instanceId + " " + std::to_string (preMeterEntity) + " 0 " + hex.toStdString()).ok && written;
        });
        std::printf ("metering window: %d meters, %d x %d, %d frames a second, %d s a stretch\n",
                     bridge.getNumMeters(), window.getWidth(), window.getHeight(), framesPerSecond, seconds);

        std::vector<double> times;
        LoadMeter::Load load;
        double stillPaintsPerSecond = 0.0;
        int movingPaints = 0;

        runMessageLoopWhile ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1000));   // the window is mapped and drawn

            window.recording = true;
            LoadMeter meter;
            const auto paintsBefore = window.paints.load();
            std::this_thread::sleep_for (std::chrono::seconds (seconds));
            load = meter.read();
            window.recording = false;
            movingPaints = window.paints.load() - paintsBefore;
            times = window.takeTimes();

            feeder.moving = false;
            std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
            const auto before = window.paints.load();
            const auto start = nowMs();
            std::this_thread::sleep_for (std::chrono::seconds (seconds));
            stillPaintsPerSecond = (window.paints.load() - before) / ((nowMs() - start) / 1000.0);
        });

        // A frame's paint may fold into the next one's, but no more than every other one.
        const auto planned = (size_t) (seconds * framesPerSecond / 2);
        std::printf ("moving: %s paints in %d s, %s of a core, %s wake-ups/s\n", formatFigure (movingPaints).c_str(), seconds,
                     formatFigure (load.percentOfCore, "%").c_str(), formatFigure (load.wakeupsPerSecond).c_str());
        printSpread ("  paint per frame (half the frames planned)", times, planned);
        std::printf ("standing still: %s paints/s\n", formatFigure (stillPaintsPerSecond).c_str());

        goals.atMost ("paint per frame p99", percentileOf (times, 0.99, planned), paintGoalMs, "ms");
        goals.atMost ("share of a core while moving", load.percentOfCore, shareGoalPercent, "%");
        goals.atMost ("paints per second standing still", stillPaintsPerSecond, 0.0, "/s");
        goals.expect (written, "the levels were written into the device");

        window.removeFromDesktop();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return goals.exitCode();
}

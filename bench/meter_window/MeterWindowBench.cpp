// The metering window's content as it runs: the header and the extended meter bridge of the simulated
// TAVRA's PRE set (16 meters), in a window on the display, measured in two stretches.
//
// 1. Moving: every meter gets a new level every frame (25 a second), so each frame repaints every bar.
//    Figures: the time the window takes to paint one frame (its whole paint pass, p50 and p99) and this
//    process's share of one core. Goals: p99 at most 8 ms, share at most 10 %.
// 2. Standing still: the same levels are handed in every frame; once the bars have fallen to them,
//    paints per second. Goal: 0.
//
//   scripts/with-test-network.sh build/bin/meter_window_bench [seconds per stretch, default 10]
//
// Needs a display (the test network's Xvfb). Exits with 1 when a goal is missed.

#include "bench/BenchSupport.h"
#include "control_app/panels/meters/MeterBridge.h"
#include "control_app/shell/TeskWindowContent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace tavra::bench;

namespace
{
    constexpr double paintGoalMs = 8.0;
    constexpr double shareGoalPercent = 10.0;
    constexpr int framesPerSecond = 25;
    constexpr int settleMs = 4000;   // longer than a bar takes to fall from full scale (2.64 s)

    /** The top of the window: counts its paint passes (its paintOverChildren ends each). */
    class PaintProbe : public juce::Component
    {
    public:
        explicit PaintProbe (std::unique_ptr<juce::Component> c) : content (std::move (c))
        {
            setOpaque (true);
            addAndMakeVisible (*content);
        }

        void paintOverChildren (juce::Graphics&) override   { ++paints; }
        void resized() override                             { content->setBounds (getLocalBounds()); }

        std::atomic<int> paints { 0 };

    private:
        std::unique_ptr<juce::Component> content;
    };

    /** Hands the shown set new levels every frame: a sweep per meter while moving, fixed ones when still.
        Each frame it first paints what the meters have marked since the last one, at once, and times that
        paint (a paint pass the window made by itself in between is not timed).
    */
    class LevelFeeder : private juce::Timer
    {
    public:
        LevelFeeder (MeterBridge& b, PaintProbe& w) : bridge (b), window (w)  { startTimerHz (framesPerSecond); }
        ~LevelFeeder() override                             { stopTimer(); }

        std::atomic<bool> moving { true };
        std::atomic<bool> recording { false };

        std::vector<double> takeTimes()
        {
            std::lock_guard<std::mutex> lock (mutex);
            return std::move (times);
        }

    private:
        void timerCallback() override
        {
            if (auto* peer = window.getPeer(); peer != nullptr && recording)
            {
                const auto before = window.paints.load();
                const auto start = nowMs();
                peer->performAnyPendingRepaintsNow();

                if (window.paints.load() > before)
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    times.push_back (nowMs() - start);
                }
            }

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

            group->meterValuesChanged (&levels);
        }

        MeterBridge& bridge;
        PaintProbe& window;
        int frame = 0;
        std::mutex mutex;
        std::vector<double> times;
    };
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 10;

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "meter_window_bench needs a display: run it with scripts/with-test-network.sh\n");
        return 1;
    }

    tavra::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    Goals goals;

    {
        const auto device = tavra::test::loadFixtureDevice();
        maronel::network::NetworkController controller ({}, { 1, maronel::network::NodeType::ControlClient, "bench" });
        shared::MeterClient meterClient (controller);

        auto bridgeOwner = std::make_unique<MeterBridge> (meterClient, true);
        auto& bridge = *bridgeOwner;
        PaintProbe window (std::make_unique<TeskWindowContent> ("METERING", std::move (bridgeOwner)));
        window.setSize (1100, 560);
        bridge.setMeters (device.device.getChildWithName ("Meters"));
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        LevelFeeder feeder (bridge, window);
        std::printf ("metering window: %d meters, %d x %d, %d frames a second, %d s a stretch\n",
                     bridge.getNumMeters(), window.getWidth(), window.getHeight(), framesPerSecond, seconds);

        std::vector<double> times;
        LoadMeter::Load load;
        double stillPaintsPerSecond = 0.0;
        int movingPaints = 0;

        runMessageLoopWhile ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1000));   // the window is mapped and drawn

            feeder.recording = true;
            LoadMeter meter;
            const auto paintsBefore = window.paints.load();
            std::this_thread::sleep_for (std::chrono::seconds (seconds));
            load = meter.read();
            feeder.recording = false;
            movingPaints = window.paints.load() - paintsBefore;
            times = feeder.takeTimes();

            feeder.moving = false;
            std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
            const auto before = window.paints.load();
            const auto start = nowMs();
            std::this_thread::sleep_for (std::chrono::seconds (seconds));
            stillPaintsPerSecond = (window.paints.load() - before) / ((nowMs() - start) / 1000.0);
        });

        const auto spread = spreadOf (times);
        std::printf ("moving: %d paints in %d s (%zu timed), paint per frame p50 %.3f ms, p99 %.3f ms; %.1f %% of a core, %.0f wake-ups/s\n",
                     movingPaints, seconds, times.size(), spread.p50, spread.p99, load.percentOfCore, load.wakeupsPerSecond);
        std::printf ("standing still: %.2f paints/s\n", stillPaintsPerSecond);

        goals.expectSamples (times.size(), (size_t) (seconds * framesPerSecond / 4), "timed paints while moving (a quarter of the frames)");
        goals.atMost ("paint per frame p99", spread.p99, paintGoalMs, "ms");
        goals.atMost ("share of a core while moving", load.percentOfCore, shareGoalPercent, "%");
        goals.atMost ("paints per second standing still", stillPaintsPerSecond, 0.0, "/s");

        window.removeFromDesktop();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return goals.exitCode();
}

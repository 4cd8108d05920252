// What a Stream Deck user waits for: a key image drawn and encoded when an action's source changes, and
// the dial's picture while it is turned. The dial runs on the real message loop and JUCE timers, turned
// at 60 events a second as a fast hand does; its pictures must stay at most 10 a second and the last one
// must show the last value. It exits with 1 when a goal is missed or a check fails. --quick: 10 key images,
// 1 s of turning, no figure judged.
//
//   build/bin/streamdeck_widgets_bench [key images, default 500] [seconds of turning, default 3] [--quick]

#include "bench/BenchSupport.h"
#include "streamdeck_plugin/render/StreamDeckRendering.h"
#include "streamdeck_plugin/widgets/ESDDial.h"
#include "tests/support/models/ValueModelTrees.h"
#include "tests/support/streamdeck/PictureDataUrl.h"
#include "tests/support/streamdeck/RecordingHostConnection.h"

using namespace tavra::bench;

namespace
{
    const juce::File packageFolder (TAVRA_STREAMDECK_PACKAGE_DIR);

    /** Records each picture with the time it was sent. */
    struct TimedHost : tavra::test::RecordingHostConnection
    {
        void sendMessage (const juce::var& message) override
        {
            RecordingHostConnection::sendMessage (message);

            if (message["event"].toString() == "setFeedback" && message["payload"].hasProperty ("image"))
                imageTimes.push_back (nowMs());
        }

        std::vector<double> imageTimes;
    };

    juce::String shownValue (const juce::var& feedback)
    {
        const auto image = feedback["payload"]["image"];
        const auto url = image.isObject() ? image["value"].toString() : image.toString();
        const auto svg = juce::XmlDocument::parse (tavra::test::svgTextOf (url));
        auto* value = svg != nullptr ? svg->getChildByAttribute ("id", "value") : nullptr;
        return value != nullptr ? value->getAllSubText() : juce::String();
    }

    void keyImages (Goals& goals, int runs)
    {
        const auto icon = streamdeck::loadSvgIcon (packageFolder, "/imgs/key_icons/speaker_mute_1");
        goals.expect (icon != nullptr, "the package's key icon is found");

        for (int i = 0; i < 20; ++i)
            streamdeck::renderKeyImage (icon.get(), "Speakers", "Mute");

        size_t bytes = 0;
        const auto times = timeEachRun (runs, [&] { bytes = (size_t) streamdeck::renderKeyImage (icon.get(), "Speakers", "Mute all").length(); });
        printSpread ("key image (icon, header, two-word label), drawn and encoded:", times, (size_t) runs);
        std::printf ("  %s bytes of data URL\n", formatFigure ((double) bytes).c_str());
        goals.atMost ("key image p99", percentileOf (times, 0.99, (size_t) runs), 2.0, "ms");
    }

    void turnedDial (Goals& goals, int seconds)
    {
        TimedHost host;
        ESDAction action (host, "com.maronel.tavra.volume", "dial");
        auto service = std::make_shared<shared::ValueModelService>();
        service->addValueModel (tavra::test::makeRangeVm ({ { "min", -127.0 }, { "max", 0.0 }, { "interval", 0.5 }, { "displayUnit", "dB" } }, 1));
        juce::ValueTree param ("param");
        param.setProperty ("key", 1, nullptr);
        param.setProperty ("value", -60.0, nullptr);

        ESDDial dial (action, SleepingWidgetTimer::factory(), packageFolder);
        const auto bindStart = nowMs();
        dial.setParameter (param, service);
        std::printf ("dial bound with %s pictures in %s ms\n", formatFigure ((double) dial.getImageCache().getStepCount()).c_str(),
                     formatFigure (nowMs() - bindStart).c_str());
        tavra::test::pumpMessagesFor (300);

        const auto events = seconds * 60;
        const auto start = nowMs();
        host.imageTimes.clear();

        for (int i = 0; i < events; ++i)
        {
            // Up for a while, then down: every value lies on the dial's steps.
            dial.rotate ((i / 30) % 2 == 0 ? 1 : -1);
            const auto due = start + (i + 1) * 1000.0 / 60.0;
            tavra::test::pumpMessagesUntil ([&] { return nowMs() >= due; });
        }

        const auto turning = (nowMs() - start) / 1000.0;
        const auto lastValue = dial.getValue();
        tavra::test::pumpMessagesFor (400);

        const auto images = host.imageTimes.size();
        size_t worstSecond = 0;

        for (size_t i = 0; i < images; ++i)
            worstSecond = std::max (worstSecond, (size_t) std::count_if (host.imageTimes.begin() + (long) i, host.imageTimes.end(),
                                                                          [&] (double t) { return t < host.imageTimes[i] + 1000.0; }));

        double shortestGap = 1.0e9;

        for (size_t i = 1; i < images; ++i)
            shortestGap = std::min (shortestGap, host.imageTimes[i] - host.imageTimes[i - 1]);

        if (images > 1)
            std::printf ("shortest time between two dial pictures: %s ms\n", formatFigure (shortestGap).c_str());

        const auto feedback = host.sent ("setFeedback");
        const auto shown = feedback.empty() ? juce::String() : shownValue (feedback.back());
        // Pictures per second as the gaps between them count it (n pictures, n - 1 gaps); none of fewer than two.
        const auto span = images > 1 ? (host.imageTimes.back() - host.imageTimes.front()) / 1000.0 : turning;
        const auto rate = images > 1 ? (double) (images - 1) / span : noFigure;
        std::printf ("dial turned at 60 events/s for %s s: %zu pictures in %s s (%s/s, at most %zu in any second), last shows %s for %s\n",
                     formatFigure (turning).c_str(), images, formatFigure (span).c_str(), images > 1 ? formatFigure (rate).c_str() : "-", worstSecond,
                     shown.toRawUTF8(),
                     streamdeck::getDialValueText ((double) lastValue).toRawUTF8());
        goals.atMost ("dial pictures in any second", (double) worstSecond, 10.0, "");
        goals.atLeast ("dial pictures per second while turning", rate, 5.0, "/s");
        goals.atMost ("dial pictures per second", rate, 10.0, "/s");
        goals.expect (shown == streamdeck::getDialValueText ((double) lastValue), "the last picture shows the last value");
        goals.expect ((double) param["value"] == (double) lastValue, "the last value reached the parameter");
    }
}

int main (int argc, char** argv)
{
    const Arguments arguments (argc, argv, { "key-images", "turning-seconds" });
    juce::ScopedJuceInitialiser_GUI juce;
    ScopedQuietLog quiet;
    const auto runs = arguments.count (1, 500, 10, 10);
    const auto seconds = arguments.count (2, 3, 1);

    Goals goals (arguments);
    keyImages (goals, runs);
    turnedDial (goals, seconds);
    return goals.exitCode();
}

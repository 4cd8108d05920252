// The EQ curve while the user drags a band's handle at 60 events a second, on a channel whose 20 bands all
// shape the response (the fixture TAVRA's LEFT channel), at 1260 x 400 px with axis labels:
//   - the curve's repaint (the whole component with its handles, painted into an image as a window's
//     repaint would): p50 and p99; goal p99 at most 4 ms. Beside it, not judged: the handling of each drag
//     event (response of the dragged band, summed path, the write through the value model);
//   - the time from a drag event until the device server's tree holds that event's frequency (or a later
//     one: a newer value replaces an older one within the synchroniser's 50 ms window). The device tree
//     is mirrored from a server over TCP on the loopback, both network controllers in this process; the
//     server applies the clients' change records as the device server does, without device models behind
//     it. Goal: p99 within one 50 ms window and 10 ms of delivery (the goal of an isolated write in
//     sync_bench): each value goes out with the flush of the window that is open when it is made.
// It exits with 1 when a goal is missed, a sample is lost or the server's tree ends unlike the mirror.
// --quick: 30 drag events, no figure judged.
//
//   eq_curve_bench [drag events, default 500] [--quick]
//
// Opens TCP and UDP sockets on the loopback only; run it inside scripts/with-test-network.sh.

#include "bench/BenchSupport.h"
#include "bench/BenchTreeServer.h"
#include "control_app/eq/EqCurve.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/controller/NetworkController.h"
#include "shared/network/messages/ValueTreeMessage.h"
#include "shared/network/sync/ServerNodeWithDevices.h"
#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/network/TestNetwork.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

using namespace maronel::network;
using tavra::bench::nowMs;

namespace
{
    namespace ids = shared::treeIds;

    constexpr int width = 1260, height = 400;
    constexpr double eventsPerSecond = 60.0;
    constexpr double repaintGoalMs = 4.0;
    constexpr double deliveryMs = 10.0;
    constexpr int draggedBand = 5;          // starts at 161 Hz
    constexpr int pixelsPerEvent = 2;
    constexpr int eventsPerSweep = 150;     // right for 300 px, then back

    juce::ValueTree leftChannel (const juce::ValueTree& node)
    {
        return node.getChildWithName (ids::Devices).getChild (0).getChildWithName (ids::State)
                   .getChildWithName (ids::RoomCorrection).getChildWithProperty (ids::index, 1);
    }

    /** Every band shapes the response: peaks across the range, the free slots made peaks, the shelves cut. */
    void shapeAllBands (const juce::ValueTree& channel)
    {
        for (int i = 0; i < 20; ++i)
        {
            const auto band = channel.getChildWithProperty (ids::index, i);
            const auto set = [&band] (const char* name, const juce::var& v)
            {
                shared::tree::findChildParameter (band, name).setProperty (ids::value, v, nullptr);
            };

            const auto type = i < 16 ? 8 : (i == 16 || i == 17 ? 5 : 7);
            set ("T", type);
            set ("F", (int) (30.0 * std::pow (1.4, i)));
            set ("G", (i % 2 == 0 ? 3.0 : -2.5) + 0.1 * i);
            set ("Q", 0.7 + 0.2 * (i % 5));
        }
    }

    /** Notes when the server's frequency holds each drag event's value or a later event's: a value that a
        later one replaced within the window is never sent, and counts as arrived with the later one.
    */
    struct ArrivalWatch : private juce::ValueTree::Listener
    {
        explicit ArrivalWatch (juce::ValueTree parameter) : node (std::move (parameter))   { node.addListener (this); }
        ~ArrivalWatch() override   { node.removeListener (this); }

        void expect (int frequency, double sentAt)
        {
            // An event that left the value as it was sends nothing: it has arrived.
            if (pending.empty() && (int) node[ids::value] == frequency)
                latencies.push_back (0.0);
            else
                pending.push_back ({ frequency, sentAt });
        }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property != ids::value)
                return;

            const auto now = nowMs();
            const auto reached = (int) node[ids::value];
            const auto latest = std::find_if (pending.rbegin(), pending.rend(), [reached] (const Pending& p) { return p.frequency == reached; });

            for (auto n = std::distance (latest, pending.rend()); n > 0; --n)
            {
                latencies.push_back (now - pending.front().sentAt);
                pending.pop_front();
            }
        }

        struct Pending { int frequency; double sentAt; };

        juce::ValueTree node;
        std::deque<Pending> pending;
        std::vector<double> latencies;
    };

    juce::MouseEvent mouseOn (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                              juce::Time pressed, double secondsAfterPress)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &component, &component, pressed + juce::RelativeTime::seconds (secondsAfterPress), downAt, pressed, 1,
                 secondsAfterPress > 0.0 };
    }

    int run (int events, tavra::bench::Goals& goals)
    {
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        auto fixture = tavra::test::loadFixtureDevice();
        shapeAllBands (leftChannel (fixture.node));

        const auto config = tavra::test::makeControllerConfig (tavra::test::makeUniqueServiceType ("_teqb"), 60000);
        BenchTreeServer server (config, fixture.node);
        NetworkController client (config, { 4343, NodeType::ControlClient, "eq bench" });
        client.start();

        auto* node = client.getNodeStateManager().createAndAddNode ({ juce::IPAddress::local(), (juce::uint16) server.controller.getTcpPort() },
                                                                     4242, NodeType::Server, "bench server");
        shared::ServerNodeWithDevices mirror (*node, client);
        node->connect();

        if (! tavra::test::pumpMessagesUntil ([&] { return leftChannel (mirror.getNodeTree()).isValid(); }, 30000))
        {
            std::fprintf (stderr, "the client did not receive the server's tree\n");
            return 1;
        }

        juce::Component window;
        window.setColour (shared::ui::accentColourId, juce::Colour (0xff2d82d7));
        EqCurve curve (true);
        window.addAndMakeVisible (curve);
        window.setSize (width, height);
        curve.setBounds (window.getLocalBounds());
        curve.setChannel (leftChannel (mirror.getNodeTree()), fixture.service, std::make_shared<juce::UndoManager>());

        FilterBand* band = nullptr;

        for (int i = 0; i < curve.getNumBands(); ++i)
            if (curve.getBand (i)->getIndex() == draggedBand)
                band = curve.getBand (i);

        if (band == nullptr)
        {
            std::fprintf (stderr, "no band %d on the curve\n", draggedBand);
            return 1;
        }

        ArrivalWatch arrivals (shared::tree::findChildParameter (leftChannel (server.tree).getChildWithProperty (ids::index, draggedBand), "F"));
        juce::Image image (juce::Image::ARGB, width, height, true);
        std::vector<double> repaints, handling;

        auto& thumb = band->getThumb();
        const juce::Point<float> grab { 18.0f, 18.0f };
        const auto pressed = juce::Time::getCurrentTime();
        thumb.mouseDown (mouseOn (thumb, grab, grab, pressed, 0.0));

        const auto period = 1000.0 / eventsPerSecond;
        auto nextEvent = nowMs();

        for (int k = 1; k <= events; ++k)
        {
            tavra::test::pumpMessagesUntil ([&] { return nowMs() >= nextEvent; }, 1000);
            nextEvent += period;

            // The thumb has moved by the earlier events: the pointer is always the grab point plus this step.
            const auto step = ((k - 1) / eventsPerSweep) % 2 == 0 ? pixelsPerEvent : -pixelsPerEvent;
            const auto sentAt = nowMs();
            thumb.mouseDrag (mouseOn (thumb, grab + juce::Point<float> ((float) step, 0.0f), grab, pressed,
                                      FilterBand::Thumb::dragDelaySeconds + k / eventsPerSecond));
            handling.push_back (nowMs() - sentAt);
            arrivals.expect (band->getFrequency(), sentAt);

            const auto paintStart = nowMs();
            {
                juce::Graphics g (image);
                curve.paintEntireComponent (g, true);
            }
            repaints.push_back (nowMs() - paintStart);
        }

        thumb.mouseUp (mouseOn (thumb, grab, grab, pressed, 1.0 + events / eventsPerSecond));
        tavra::test::pumpMessagesUntil ([&] { return arrivals.pending.empty(); }, 5000);
        tavra::test::pumpMessagesFor (shared::ThrottledValueTreeSynchroniser::flushIntervalMs * 2);

        const auto paint = tavra::bench::spreadOf (repaints);
        const auto events_ = tavra::bench::spreadOf (handling);
        const auto latency = tavra::bench::spreadOf (arrivals.latencies);

        using tavra::bench::formatFigure;
        std::printf ("EQ curve, %d x %d px, 20 shaping bands, band %d dragged by %d px at %s events/s (%s events, ending at %s Hz):\n",
                     width, height, draggedBand, pixelsPerEvent, formatFigure (eventsPerSecond).c_str(), formatFigure (events).c_str(),
                     formatFigure (band->getFrequency()).c_str());
        std::printf ("  %-44s p50 %7s  p99 %7s ms\n", "repaint of the curve with its handles", formatFigure (paint.p50).c_str(),
                     formatFigure (paint.p99).c_str());
        std::printf ("  %-44s p50 %7s  p99 %7s ms\n", "drag event (response, sum path, write)", formatFigure (events_.p50).c_str(),
                     formatFigure (events_.p99).c_str());

        if (! arrivals.latencies.empty())
            std::printf ("  %-44s p50 %7s  p99 %7s  max %7s ms (%s of %s)\n", "drag event -> server tree over loopback TCP",
                         formatFigure (latency.p50).c_str(), formatFigure (latency.p99).c_str(),
                         formatFigure (*std::max_element (arrivals.latencies.begin(), arrivals.latencies.end())).c_str(),
                         formatFigure ((double) arrivals.latencies.size()).c_str(), formatFigure (events).c_str());

        goals.expect (mirror.getNodeTree().isEquivalentTo (server.tree), "the server's tree equals the mirror after the drag");
        goals.atMost ("curve repaint p99", tavra::bench::percentileOf (repaints, 0.99, (size_t) events), repaintGoalMs, "ms");
        goals.atMost ("drag event -> server tree p99", tavra::bench::percentileOf (arrivals.latencies, 0.99, (size_t) events),
                      shared::ThrottledValueTreeSynchroniser::flushIntervalMs + deliveryMs, "ms");

        client.stop();
        server.controller.stop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        return goals.exitCode();
    }
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "drag-events" });
    juce::ScopedJuceInitialiser_GUI juce;
    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);
    return run (arguments.count (1, 500, 30), goals);
}

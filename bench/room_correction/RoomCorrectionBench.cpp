// Prints how many requests, bytes and how much time the TAVRA's room-correction model takes to read
// all 16 channels × 20 bands back at start, and to write one band change, through the driver binding
// and the simulated driver. It exits with 1 when an operation sent the device nothing. --quick: 2
// repetitions.
//
//   room_correction_bench [repetitions, default 20] [--quick]

#include "bench/BenchSimulatedDevice.h"
#include "bench/BenchSupport.h"
#include "device_server/models/common/UsbDeviceInterface.h"
#include "device_server/models/tavra/TeskRoomCorrectionModel.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace UacLib;

namespace
{
    // The device is plugged under this id, and the "log" and "clear-log" commands name it too, so
    // all three must use the same string.
    const std::string deviceId = "USB\\SIM\\ROOMCORRECTIONBENCH";

    // Requests sorted by kind: memRequests and curRequests always add up to requests, because
    // traffic() puts each logged line in exactly one of the two.
    struct Traffic
    {
        int requests = 0, memRequests = 0, curRequests = 0;
        long bytes = 0;
    };

    /** What the device received since the last "clear-log", from the simulator's request log. */
    Traffic traffic (const tavra::test::SimulatedUsbAudio& simulator)
    {
        Traffic t;

        for (const auto& line : juce::StringArray::fromLines (juce::String (simulator.execute ("log " + juce::String (deviceId)).text)))
        {
            // A blank line is not a request; counting it would also let an operation that sent
            // nothing pass the check at the end.
            if (line.isEmpty())
                continue;

            // Any line without " MEM " counts as CUR, so a further kind of request in the log
            // would end up in curRequests.
            ++t.requests;
            (line.contains (" MEM ") ? t.memRequests : t.curRequests)++;
            // getIntValue() reads the digits after "length=" and stops at the first other
            // character; a line without "length=" adds 0 bytes.
            t.bytes += line.fromFirstOccurrenceOf ("length=", false, false).getIntValue();
        }

        return t;
    }

    // The two figures differ in kind: the traffic is that of the last repetition alone, while the
    // time is the median over all repetitions.
    void print (const char* what, const Traffic& t, double ms)
    {
        using tavra::bench::formatFigure;
        std::printf ("%-58s %5s requests (%4s MEM, %3s CUR), %7s bytes, median %8s ms\n", what, formatFigure (t.requests).c_str(),
                     formatFigure (t.memRequests).c_str(), formatFigure (t.curRequests).c_str(), formatFigure ((double) t.bytes).c_str(),
                     formatFigure (ms).c_str());
    }

    using tavra::bench::median;
    using tavra::bench::nowMs;
}

int main (int argc, char** argv)
{
    const tavra::bench::Arguments arguments (argc, argv, { "repetitions" });
    const int repetitions = arguments.count (1, 20, 2, 1, 1000);
    juce::ScopedJuceInitialiser_GUI juce;

    tavra::bench::ScopedQuietLog quiet;
    tavra::bench::Goals goals (arguments);

    {
        // Declared before the device, the synchroniser and the models, so it is destroyed after
        // all of them.
        tavra::test::SimulatedUsbAudio simulator;
        auto* handle = tavra::bench::plugSimulatedDevice (simulator, "tavra", deviceId);

        if (handle == nullptr)
            return 1;

        UsbAudioDevice audio (handle);
        auto* roomCorrection = audio.findExtensionUnitsByCode (TeskRoomCorrectionModel::roomCorrectionExtensionCode).front();
        auto* outputs = audio.findUnit (TeskRoomCorrectionModel::outputControlUnitId);
        UacStateSynchroniser synchroniser (*audio.findExtensionUnitsByCode (0).front(), 13);
        // Called right before each timed operation, so that the log read afterwards holds that
        // operation's requests only.
        auto clearLog = [&] { simulator.execute ("clear-log " + juce::String (deviceId)); };

        // Each model gets a fresh service that already holds the switch value model, so no
        // repetition finds what an earlier one registered.
        auto makeService = []
        {
            auto service = std::make_unique<shared::ValueModelService>();
            service->addValueModel (UsbDeviceInterface::makeSwitchValueModel());
            return service;
        };

        // The model's construction with a synchroniser: the tree, then the read-back of every channel.
        std::vector<double> initTimes, buildOnlyTimes;
        Traffic initTraffic;

        for (int i = 0; i < repetitions; ++i)
        {
            {
                // This scope destroys the build-only model before the read-back is measured. Its
                // null synchroniser leaves out the read-back, which gives the cost of the tree
                // alone.
                auto service = makeService();
                juce::ValueTree state (shared::treeIds::State);
                const auto start = nowMs();
                TeskRoomCorrectionModel model (roomCorrection, outputs, state, *service, nullptr);
                buildOnlyTimes.push_back (nowMs() - start);
            }

            auto service = makeService();
            juce::ValueTree state (shared::treeIds::State);
            // Clearing comes after the build-only pass and before the clock starts, so neither
            // that pass nor the command itself enters the figures.
            clearLog();
            const auto start = nowMs();
            TeskRoomCorrectionModel model (roomCorrection, outputs, state, *service, &synchroniser);
            initTimes.push_back (nowMs() - start);
            // Fetched after the time is taken, so reading the log is not timed, and while the
            // model still lives, so its destruction is not counted.
            initTraffic = traffic (simulator);
        }

        // Band changes on a model built once (each construction adds handlers to the synchroniser,
        // which the band writes do not touch).
        auto service = makeService();
        juce::ValueTree state (shared::treeIds::State);
        // The property changes below reach the device through this model, so it has to live until
        // the last measurement.
        TeskRoomCorrectionModel model (roomCorrection, outputs, state, *service, nullptr);
        // Channel and band are matched by their index property, not by their position among the
        // children; with no match the result is an invalid tree.
        auto band = [&] (int channel, int index)
        {
            return state.getChildWithName (shared::treeIds::RoomCorrection)
                        .getChildWithProperty (shared::treeIds::index, channel)
                        .getChildWithProperty (shared::treeIds::index, index);
        };

        // Alternates between two values because a ValueTree does not notify its listeners when a
        // property is set to the value it already holds. With 3.0 and -3.0, the passes write 3.0,
        // -3.0, 3.0 and so on, so each pass after the first is a real change.
        auto measureBandChange = [&] (int channel, int index, const char* name, double first, double second, Traffic& t)
        {
            auto gain = shared::tree::findChildParameter (band (channel, index), name);
            std::vector<double> times;

            for (int i = 0; i < repetitions; ++i)
            {
                clearLog();
                const auto start = nowMs();
                // Listeners run inside setProperty(), so the time covers the work the model does
                // in its callback.
                gain.setProperty (shared::treeIds::value, i % 2 == 0 ? first : second, nullptr);
                times.push_back (nowMs() - start);
                t = traffic (simulator);
            }

            return median (times);
        };

        Traffic parametricTraffic, shelfTraffic, modeTraffic;
        const auto parametricMs = measureBandChange (1, 3, "G", 3.0, -3.0, parametricTraffic);
        const auto shelfMs = measureBandChange (1, 18, "G", 6.0, -6.0, shelfTraffic);

        std::vector<double> modeTimes;
        // Band 0 serves only to reach its parent, the channel's tree, which holds the parameter.
        // Channel 2 is untouched by the gain changes above.
        auto mode = shared::tree::findChildParameter (band (2, 0).getParent(), "coefMd");

        for (int i = 0; i < repetitions; ++i)
        {
            // Switching the mode on first makes the timed write of 0 a real change. It happens
            // before the log is cleared and the clock started, so only switching off is measured.
            mode.setProperty (shared::treeIds::value, 1, nullptr);
            clearLog();
            const auto start = nowMs();
            mode.setProperty (shared::treeIds::value, 0, nullptr);
            modeTimes.push_back (nowMs() - start);
            modeTraffic = traffic (simulator);
        }

        std::printf ("TAVRA room correction, %d repetitions, simulated driver (request log included):\n", repetitions);
        std::printf ("%-58s %8s ms\n", "building the subtree alone (16 x 20 bands, no device)", tavra::bench::formatFigure (median (buildOnlyTimes)).c_str());
        print ("construction with read-back of all 16 x 20 bands", initTraffic, median (initTimes));
        print ("one band change (Parametric gain)", parametricTraffic, parametricMs);
        print ("one band change (band 18 first-order high shelf)", shelfTraffic, shelfMs);
        print ("coefficient mode off (19 bands rewritten)", modeTraffic, median (modeTimes));

        // A figure of no requests is a model that did nothing, not a fast one.
        goals.expect (initTraffic.requests > 0 && parametricTraffic.requests > 0 && shelfTraffic.requests > 0 && modeTraffic.requests > 0,
                      "every measured operation reached the device");
        return goals.exitCode();
    }
}

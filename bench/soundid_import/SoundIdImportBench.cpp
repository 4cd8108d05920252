// Time to read a SoundID Reference profile of all 20 channel names (4 sample rates, 20 sections per
// channel and rate) and import it into a profile slot of the fixture TAVRA's tree: parsing, validation,
// the import handler's writes through the value models, the ranking of sections and the two commands.
// The device's new slot and its two "profileMgrDone" reports are given at once, so its waits are excluded; so are the
// device requests, since no device models are bound to the tree. Goals: at most 20 ms, as the median of
// the time taken and as the p99 of the processor time of this thread (which other programs on a busy
// machine do not lengthen). It exits with 1 when a goal is missed or an import did not reach its save.
// --quick: 5 samples, no figure judged.
//
//   soundid_import_bench [samples, default 200] [--quick]

#include "bench/BenchSupport.h"
#include "device_server/soundid/SoundIdProfileImportHandler.h"
#include "device_server/soundid/SoundIdProfileReader.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/soundid/NewProfileSlot.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <cstdio>

int main (int argc, char** argv)
{
    using namespace tavra::bench;
    const Arguments arguments (argc, argv, { "samples" });
    const int samples = arguments.count (1, 200, 5);

    ScopedQuietLog quiet;
    Goals goals (arguments);

    const auto document = tavra::test::soundIdDocument ("BENCH ROOM", tavra::test::allSoundIdChannels (20));
    const auto fixture = tavra::test::loadFixtureDevice();
    std::printf ("document: %s bytes, 20 channels x 4 rates x 20 sections\n", formatFigure ((double) document.getNumBytesAsUTF8()).c_str());

    std::vector<double> times, readTimes, cpuTimes;
    int saved = 0;

    for (int i = 0; i < samples; ++i)
    {
        auto device = fixture.device.createCopy();
        auto state = device.getChildWithName ("State");
        auto done = shared::tree::findParameter (state, "profileMgrDone");
        maronel::network::MessageClientMap map;
        shared::CommandManager commands (map);
        bool wasSaved = false;
        commands.addCommand (device, shared::CommandManager::newSoundIdProfile, "new", [] (shared::CommandManager::Message&) {});
        commands.addCommand (device, shared::CommandManager::saveProfile, "save", [&wasSaved] (shared::CommandManager::Message&) { wasSaved = true; });

        const auto cpuStart = threadCpuMs();
        const auto start = nowMs();
        std::shared_ptr<const Sonarworks::Profile> profile (parseSoundIdProfile (document));
        const bool valid = validateSoundIdProfile (*profile);
        const auto read = nowMs();

        SoundIdProfileImportHandler handler (state, commands, profile);

        if (valid && handler.CreateNewProfileAndImport (profile->getName()))
        {
            tavra::test::makeNewProfileSlot (state.getChildWithName ("Profiles"));
            done.setProperty ("value", 2, nullptr);
            done.setProperty ("value", 1, nullptr);
        }

        times.push_back (nowMs() - start);
        cpuTimes.push_back (threadCpuMs() - cpuStart);
        readTimes.push_back (read - start);
        saved += wasSaved && (double) shared::tree::findParameter (state.getChildWithName ("Outputs").getChildWithProperty ("index", 2), "Dly")["value"] > 0.0 ? 1 : 0;
    }

    const auto total = spreadOf (times), reading = spreadOf (readTimes), cpu = spreadOf (cpuTimes);
    std::printf ("read and validate: p50 %s ms, p99 %s ms\n", formatFigure (reading.p50).c_str(), formatFigure (reading.p99).c_str());
    std::printf ("read and import:   p50 %s ms, p99 %s ms; processor time p50 %s ms, p99 %s ms\n", formatFigure (total.p50).c_str(),
                 formatFigure (total.p99).c_str(), formatFigure (cpu.p50).c_str(), formatFigure (cpu.p99).c_str());

    goals.expect (saved == samples, "every import wrote the profile and saved the slot");
    goals.atMost ("read and import of a 20-channel profile, median", total.p50, 20.0, "ms");
    goals.atMost ("read and import of a 20-channel profile, processor time p99", cpu.p99, 20.0, "ms");
    return goals.exitCode();
}

// Time from SoundID Reference sending a profile (message 112, 20 channels, 4 rates, 8 sections each: about
// the 77 KB of a large profile SoundID Reference writes) to
// the control program holding the import prompt (109): the SoundID listener's dispatch, reading and
// validating the profile, the import handler's set-up and the prompt's way over the device server's
// controller. Everything runs in this process over loopback TCP: a device server's controller with the
// fixture TAVRA in its tree, the SoundID listener and manager, a fake SoundID Reference and a control
// client that found the server by DNS-SD. Each sample waits until the last has arrived. Goal: p99 at most
// 10 ms. It exits with 1 when the goal is missed or a prompt does not arrive. --quick: 10 samples, no
// figure judged.
//
//   scripts/with-test-network.sh build/bin/soundid_prompt_bench [samples, default 200] [--quick]

#include "bench/BenchSupport.h"
#include "device_server/soundid/SoundIdManager.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/soundid/FakeSoundIdReference.h"
#include "tests/support/soundid/RecordingControlClient.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <cstdio>

int main (int argc, char** argv)
{
    using namespace tavra::bench;
    const Arguments arguments (argc, argv, { "samples" });
    juce::ScopedJuceInitialiser_GUI juce;
    const int samples = arguments.count (1, 200, 10);
    constexpr int sectionsPerChannel = 8;

    ScopedQuietLog quiet;
    Goals goals (arguments);

    const auto serviceType = tavra::test::makeUniqueServiceType ("_b");
    auto config = tavra::test::makeControllerConfig (serviceType, 200);
    config.udpPort = 0;
    maronel::network::NetworkController server (config, { tavra::test::makeUniqueNodeId(), maronel::network::NodeType::Server, "MDM (bench)" });
    shared::CommandManager commands (server.getMessageClientMap());
    server.start();

    const auto fixture = tavra::test::loadFixtureDevice();
    juce::ValueTree devices ("Devices");
    Maronel::TavraSoundId::NetworkController soundIdController;
    SoundIdManager manager (soundIdController, { {}, [] { return false; }, {}, tavra::test::makeUniqueServiceType ("_bs") });
    manager.attach (server, devices, &commands);
    devices.appendChild (fixture.device, nullptr);
    manager.startServer();

    tavra::test::RecordingControlClient control (serviceType);
    tavra::test::FakeSoundIdReference peer;
    const bool ready = control.waitUntilConnected() && peer.connect (soundIdController.getPort())
                       && tavra::test::pumpMessagesUntil ([&]
                          {
                              for (const auto& c : server.getConnections())
                                  if (c->isConnected())
                                      return ! manager.getAcceptedConnections().empty();

                              return false;
                          });
    goals.expect (ready, "the control client and SoundID Reference connected");

    Maronel::TavraSoundId::ProfileMessage profile;
    profile.text = tavra::test::soundIdDocument ("BENCH ROOM", tavra::test::allSoundIdChannels (sectionsPerChannel));
    const auto packet = tavra::test::FakeSoundIdReference::packetOf (profile);
    std::vector<double> times;

    for (int i = 0; ready && i < samples; ++i)
    {
        const auto before = control.notices.size();
        const auto start = nowMs();

        if (! peer.send (packet) || ! tavra::test::pumpMessagesUntil ([&] { return control.notices.size() > before; }, 5000))
            break;

        times.push_back (nowMs() - start);
    }

    std::printf ("a profile of %s bytes\n", formatFigure ((double) profile.text.getNumBytesAsUTF8()).c_str());
    printSpread ("112 received -> prompt at the control program:", times, (size_t) samples);
    goals.atMost ("112 received -> prompt, p99", percentileOf (times, 0.99, (size_t) samples), 10.0, "ms");

    manager.stopServer();
    server.stop();
    return goals.exitCode();
}

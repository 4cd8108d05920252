/*
 * Runs a device server and a client in one process, plugs a simulated device into the server's
 * device list and returns a copy of what the client mirrors. The capture first waits for the
 * mirrored device to match the server's, then for the whole mirror to stay the same over a window
 * of time, and last fixes the node's uid. Each step that does not come about is logged and thrown
 * as an exception.
 */
#include "tests/support/control_app/DeviceTreeCapture.h"

#include "device_server/renderer/DeviceServerRenderers.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/ScopedSimulatedClocks.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <stdexcept>

namespace tavra::test
{
    namespace
    {
        // The mirror counts as settled once it has not changed for this long.
        constexpr int settledMs = 500;

        [[noreturn]] void fail (const juce::String& why)
        {
            juce::Logger::writeToLog ("Device tree capture: " + why);
            throw std::runtime_error (("Device tree capture: " + why).toStdString());
        }
    }

    juce::ValueTree DeviceTreeCapture::capture()
    {
        // Declared first and so destroyed last: the server, client and simulator that run while it
        // is the configuration folder are gone before it is deleted.
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost host;
        SimulatedUsbAudio simulator;

        if (! simulator.isUsable())
            fail ("cannot load the simulated driver " + SimulatedUsbAudio::findLibrary().getFullPathName());

        if (simulator.plug ("tavra", instanceId) == nullptr)
            fail ("the simulated TAVRA did not appear");

        ScopedSimulatedClocks clocks (simulator);
        // A name made for this run lets the client look for this server and not for another on the
        // same network.
        const auto serviceType = makeUniqueServiceType ("_tf");

        // As the device server starts: its renderers first, here with none on the network.
        DeviceServerRenderers renderers ({ makeUniqueServiceType ("_tfr").toStdString(), 4826 });
        UsbDeviceServer server (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
        TestClient client (serviceType, makeUniqueNodeId());

        const auto serverDevice = [&] { return server.server.getDevicesTree().getChild (0); };
        const auto mirroredDevice = [&] { return client.getFirstMirror().getChildWithName ("Devices").getChild (0); };

        // Validity is tested as well because two invalid trees count as equivalent, so the wait
        // would end before either side had a device.
        if (! pumpMessagesUntil ([&] { return mirroredDevice().isValid() && mirroredDevice().isEquivalentTo (serverDevice()); }))
            fail ("the client's mirror never held the server's device");

        // Settled: unchanged over a whole window, and still the server's.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimitMs;
        auto previous = client.getFirstMirror().createCopy();

        for (;;)
        {
            pumpMessagesFor (settledMs);
            auto now = client.getFirstMirror().createCopy();

            // Compares the node with its copy from one window earlier, and the device with the
            // server's. A change 300 ms into a window makes the copies differ and costs another
            // window.
            if (now.isEquivalentTo (previous) && mirroredDevice().isEquivalentTo (serverDevice()))
                break;

            // Checked after the comparison, so a mirror that settles in the last window still
            // counts.
            if (juce::Time::getMillisecondCounter() > deadline)
                fail ("the client's mirror kept changing");

            previous = now;
        }

        // A deep copy has no tie to the client's tree, so it outlives the client and normalising
        // it leaves the mirror alone.
        auto node = client.getFirstMirror().createCopy();
        normalise (node);
        return node;
    }

    void DeviceTreeCapture::normalise (juce::ValueTree& node)
    {
        node.setProperty ("uid", fixedNodeUid, nullptr);
    }
}

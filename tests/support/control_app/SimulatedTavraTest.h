#pragma once

#include "shared/model/values/ValueModelService.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"
#include "tests/support/usb/ScopedSimulatedClocks.h"
#include "tests/support/usb/SimulatedUsbAudio.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavra::test
{
    /** A device server in this process with the simulated TAVRA plugged in and a client mirroring it, in a
        configuration folder of its own: what the control program's panels bind to, end to end. A test
        checks what reached the device in the simulator's request log.

            struct MixerNetTest : SimulatedTavraTest
            {
                MixerNetTest() : SimulatedTavraTest ("USB\\SIM\\TAVRA-MIXER", "_mx") {}
                void SetUp() override { startServer ([this] { return state().getChildWithName ("Mixer").isValid(); }); }
            };
    */
    struct SimulatedTavraTest : public ::testing::Test
    {
        SimulatedTavraTest (const juce::String& simulatedInstanceId, const juce::String& servicePrefix)
            : simulatedInstance (simulatedInstanceId.toStdString()), serviceType (makeUniqueServiceType (servicePrefix))
        {
        }

        /** Plugs the TAVRA, starts the server and the client, and waits until the mirror is ready. Skips the
            test where the simulated driver cannot be loaded; the caller checks IsSkipped() and HasFatalFailure().
        */
        void startServer (const std::function<bool()>& mirrorIsReady, int timeoutMs = 10000)
        {
            if (! simulator.isUsable())
                GTEST_SKIP() << "cannot load the simulated driver " << SimulatedUsbAudio::findLibrary().getFullPathName();

            ASSERT_NE (simulator.plug ("tavra", simulatedInstance), nullptr);
            clocks = std::make_unique<ScopedSimulatedClocks> (simulator);
            server = std::make_unique<UsbDeviceServer> (serviceType, UsbDeviceManager::Settings { &simulator.getDeviceList(), false });
            client = std::make_unique<TestClient> (serviceType, makeUniqueNodeId());
            ASSERT_TRUE (pumpMessagesUntil (mirrorIsReady, timeoutMs));
        }

        void TearDown() override
        {
            client.reset();
            server.reset();
            clocks.reset();
        }

        juce::ValueTree device() const   { return client->getFirstMirror().getChildWithName ("Devices").getChild (0); }
        juce::ValueTree state() const    { return device().getChildWithName ("State"); }

        /** As the control program binds a device: a service over the device's own descriptions. */
        void describeDevice (shared::ValueModelService& service) const
        {
            service.clear();

            for (const auto& vm : device().getChildWithName ("VMs"))
                service.addValueModel (vm);
        }

        /** The requests that reached the device since the log was cleared, polling reads left out. */
        juce::StringArray writes() const
        {
            juce::StringArray sets;

            for (const auto& line : simulator.requestLines (simulatedInstance))
                if (line.startsWith ("SET"))
                    sets.add (line.upToLastOccurrenceOf (" status=", false, false));

            return sets;
        }

        const std::string simulatedInstance;
        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost host;
        SimulatedUsbAudio simulator;
        std::unique_ptr<ScopedSimulatedClocks> clocks;
        const juce::String serviceType;
        std::unique_ptr<UsbDeviceServer> server;
        std::unique_ptr<TestClient> client;
    };
}

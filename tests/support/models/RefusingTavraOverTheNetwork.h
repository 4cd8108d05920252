#pragma once

#include "device_server/models/common/UsbDeviceInterface.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/LocalCommand.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/models/RecordingDeviceServerHost.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/models/UsbDeviceServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavra::test
{
    /** A write of one kind that a client makes, or a command, and the parameter that shows it. */
    struct RefusableWrite
    {
        const char* what;

        /** The parameter under a device's "State" (the server's or a mirror's). */
        std::function<juce::ValueTree (const juce::ValueTree& state)> parameter;

        /** A value to write other than the one held; empty for a command. */
        std::function<juce::var (const juce::var& held)> another;

        /** A command sent in place of a write: its name, id and payload. */
        const char* commandName = nullptr;
        int commandId = -1;
        juce::var payload;
    };

    /** How the device is made to fail: a simulator rule for every SET request ("fail <device> request ..."). */
    struct FailureRule
    {
        const char* what;
        const char* rule;
        bool endsByItself;      // a count that runs out: the next write goes through without clearing
    };

    /** One write of each kind of model the TAVRA has. */
    inline std::vector<RefusableWrite> tavraWriteKinds()
    {
        using shared::tree::findChildParameter;

        return {
            { "a volume (RefVol)",
              [] (const auto& state) { return findChildParameter (state.getChildWithName ("System"), "RefVol"); },
              [] (const auto& held) { return juce::var ((double) held == -20.0 ? -27.0 : -20.0); } },
            { "a switch (the master's mute)",
              [] (const auto& state) { return findChildParameter (state.getChildWithName ("Outputs").getChild (0), "Mute"); },
              [] (const auto& held) { return juce::var ((int) held == 0 ? 1 : 0); } },
            { "a routing (the DSP router's source)",
              [] (const auto& state) { return findChildParameter (state.getChildWithName ("Routers").getChildWithProperty ("name", "DSP Router"), "Src"); },
              [] (const auto& held) { return juce::var ((int) held == 0 ? 26 : 0); } },
            { "an EQ band (its gain)",
              [] (const auto& state)
              {
                  const auto channel = state.getChildWithName ("RoomCorrection").getChildWithProperty ("index", 1);
                  return findChildParameter (channel.getChildWithProperty ("index", 0), "G");
              },
              [] (const auto& held) { return juce::var ((double) held == 0.0 ? 3.0 : 0.0); } },
            { "a profile command (a new profile from the live settings)",
              [] (const auto& state) { return shared::tree::findParameter (state.getChildWithName ("Profiles"), "CurProfile"); },
              {}, "Save To A New Profile", shared::CommandManager::saveToANewProfile, juce::Array<juce::var> { "REFUSED" } },
        };
    }

    /** Every failure rule the simulated driver offers for a request. */
    inline std::vector<FailureRule> failureRules()
    {
        return {
            { "a stall",                         "direction=set status=stall",   false },
            { "an error",                        "direction=set status=error",   false },
            { "a time-out",                      "direction=set status=timeout", false },
            { "a device gone",                   "direction=set status=gone",    false },
            { "a stall of the next request only", "direction=set count=1",       true },
        };
    }

    /** A device server with one TAVRA and two network clients that mirror it, for the writes the TAVRA
        refuses. The device's simulator commands go through the given function ("fail", "request
        direction=set" runs "fail <device> request direction=set"); the refusal notice's clock is the
        bench's own (advance).
    */
    class RefusingTavraOverTheNetwork
    {
    public:
        using DeviceCommand = std::function<bool (const juce::String& command, const juce::String& arguments)>;

        RefusingTavraOverTheNetwork (UsbDeviceManager::Settings settings, DeviceCommand deviceCommand)
            : command (std::move (deviceCommand)),
              server (std::make_unique<UsbDeviceServer> (serviceType, settings))
        {
        }

        ~RefusingTavraOverTheNetwork()
        {
            clients.clear();
            server.reset();
        }

        /** Connects the clients and waits until both mirror the device; drives the notice's clock. */
        ::testing::AssertionResult start()
        {
            if (! pumpMessagesUntil ([this] { return serverState().isValid() && notice() != nullptr; }))
                return ::testing::AssertionFailure() << "the device server published no TAVRA";

            notice()->setClock ([this] { return now; });

            for (int i = 0; i < 2; ++i)
                clients.push_back (std::make_unique<TestClient> (serviceType, makeUniqueNodeId()));

            if (! settled())
                return ::testing::AssertionFailure() << "the clients do not mirror the device";

            return ::testing::AssertionSuccess();
        }

        juce::ValueTree serverDevice() const    { return server->server.getDevicesTree().getChild (0); }
        juce::ValueTree serverState() const     { return serverDevice().getChildWithName ("State"); }

        juce::ValueTree mirroredDevice (size_t client) const
        {
            return client < clients.size() ? clients[client]->getFirstMirror().getChildWithName ("Devices").getChild (0) : juce::ValueTree();
        }

        RefusalNotice* notice() const
        {
            auto* product = dynamic_cast<UsbDeviceInterface*> (server->devices.getInterface (serverDevice()["uid"].toString()));
            return product != nullptr ? &product->getRefusalNotice() : nullptr;
        }

        /** Waits until both mirrors hold the server's tree. */
        bool settled()
        {
            return pumpMessagesUntil ([this]
            {
                return mirroredDevice (0).isEquivalentTo (serverDevice()) && mirroredDevice (1).isEquivalentTo (serverDevice());
            });
        }

        /** A parameter's value as its value model shows it at the server. */
        juce::String displayText (const juce::ValueTree& parameter, const juce::var& value) const
        {
            auto* product = dynamic_cast<UsbDeviceInterface*> (server->devices.getInterface (serverDevice()["uid"].toString()));
            const auto model = product != nullptr ? product->getValueModelService().getValueModel ((int) parameter["key"]) : nullptr;
            return model != nullptr ? model->getDisplayText (value) : value.toString();
        }

        /** The first client writes, or the command goes to the server as a client's does. */
        void send (const RefusableWrite& write, const juce::var& value)
        {
            if (write.commandName != nullptr)
                server->commands.receive (makeLocalCommand (serverDevice()["key"], write.commandId, write.payload));
            else
                write.parameter (mirroredDevice (0).getChildWithName ("State")).setProperty ("value", value, nullptr);
        }

        /** Each kind of write against each rule: refused, the parameter is what the device holds for every
            client and the refusal is told in a new run; once the fault is gone the same write goes through.
        */
        void checkEveryRefusal (const std::vector<RefusableWrite>& writes, const std::vector<FailureRule>& rules)
        {
            int run = notice()->getRunNumber();

            for (const auto& write : writes)
                for (const auto& rule : rules)
                {
                    SCOPED_TRACE (juce::String (write.what) + " refused with " + rule.what);
                    ASSERT_TRUE (settled());

                    const auto parameter = write.parameter (serverState());
                    ASSERT_TRUE (parameter.isValid());
                    const auto held = parameter["value"];
                    const auto attempted = write.another != nullptr ? write.another (held) : juce::var();
                    const auto told = write.commandName != nullptr
                                    ? "The TAVRA refused " + juce::String (write.commandName) + "."
                                    : "The TAVRA refused the change of " + parameter["name"].toString() + " to "
                                        + displayText (parameter, attempted) + "; it stays at " + displayText (parameter, held) + ".";

                    now += RefusalNotice::runGapMs;
                    ASSERT_TRUE (command ("fail", "request " + juce::String (rule.rule)));
                    send (write, attempted);
                    ++run;

                    EXPECT_TRUE (pumpMessagesUntil ([&]
                    {
                        for (size_t c = 0; c < clients.size(); ++c)
                        {
                            const auto mirror = mirroredDevice (c);

                            if (write.parameter (mirror.getChildWithName ("State"))["value"] != held
                                || mirror["refusal"].toString() != told || mirror["refusalNumber"] != juce::var (run))
                                return false;
                        }

                        return parameter["value"] == held;
                    })) << "server " << parameter["value"].toString() << ", second client "
                        << write.parameter (mirroredDevice (1).getChildWithName ("State"))["value"].toString()
                        << ", told \"" << mirroredDevice (1)["refusal"].toString() << "\" in run "
                        << mirroredDevice (1)["refusalNumber"].toString() << "; expected " << held.toString()
                        << ", \"" << told << "\" in run " << run;

                    if (! rule.endsByItself)
                    {
                        ASSERT_TRUE (command ("clear-failures", {}));
                    }

                    send (write, attempted);

                    EXPECT_TRUE (pumpMessagesUntil ([&]
                    {
                        const auto now = parameter["value"];
                        const bool through = write.commandName != nullptr ? now != held : now == attempted;
                        return through && write.parameter (mirroredDevice (1).getChildWithName ("State"))["value"] == now;
                    })) << "once the fault is gone the write goes through";

                    EXPECT_EQ (mirroredDevice (1)["refusalNumber"], juce::var (run)) << "a write that went through is no refusal";
                }
        }

        TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        RecordingDeviceServerHost host;
        const juce::String serviceType = makeUniqueServiceType();
        DeviceCommand command;
        std::unique_ptr<UsbDeviceServer> server;
        std::vector<std::unique_ptr<TestClient>> clients;
        double now = 1.0e6;
    };
}

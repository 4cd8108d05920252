#pragma once

#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/Device.h"
#include "shared/model/tree/TreeQuery.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "tests/device_server/models/tavra/TavraModelFixture.h"
#include "tests/support/LocalCommand.h"

namespace tavra::test
{
    /** The model fixture with the device-wide pieces models of the whole device use: the device node
        (key 1) and the command registry, the clock manager over the simulated driver, commands sent as
        a client on this machine sends them, and polling until the device has nothing left to report.
    */
    struct TavraDeviceFixture : public TavraModelFixture
    {
        using Message = shared::CommandManager::Message;

        void SetUp() override
        {
            TavraModelFixture::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            UacLib::ClockManager::getInstance()->setImplementation (std::make_unique<UacLib::ClockManagerImpl> (&simulator.getDriver()));
            deviceRecord.tree.setProperty (shared::treeIds::key, 1, nullptr);
        }

        void TearDown() override
        {
            synchroniser.reset();
            UacLib::ClockManager::deleteInstance();
            audio.reset();
        }

        UacLib::UacAudioUnitBase* unitWithCode (int code) const
        {
            const auto units = audio->findExtensionUnitsByCode (code);
            return units.empty() ? nullptr : units.front();
        }

        /** Runs a simulator command on this test's device and gives its reply ("get 60 6 0" ...). */
        usbaudiosim::Reply onDevice (const juce::String& command)
        {
            auto space = command.indexOfChar (' ');

            if (space < 0)
                space = command.length();

            auto reply = simulator.execute (command.substring (0, space) + " " + juce::String (id) + command.substring (space));
            EXPECT_TRUE (reply.ok) << command << ": " << reply.text;
            return reply;
        }

        /** A control's bytes on the device, in hex. */
        juce::String control (int entity, int selector, int channel)
        {
            return juce::String (onDevice ("get " + juce::String (entity) + " " + juce::String (selector) + " " + juce::String (channel)).text).trim();
        }

        int queuedChanges()
        {
            for (auto& line : juce::StringArray::fromLines (juce::String (simulator.execute ("list").text)))
                if (line.startsWith (juce::String (id) + " "))
                    return line.fromLastOccurrenceOf ("queued=", false, false).getIntValue();

            return 0;
        }

        /** Polls as the polling timer does until the device's change queue is empty. */
        void pollUntilIdle()
        {
            for (int i = 0; i < 1000 && queuedChanges() > 0; ++i)
                synchroniser->poll();
        }

        /** The SET requests since the log was last cleared. */
        juce::StringArray sets() const { return requests ("SET "); }

        /** A command as a client on this machine sends it. */
        void run (int commandId, const juce::var& payload)
        {
            commands.receive (makeLocalCommand (1, commandId, payload));
        }

        static juce::var array (std::initializer_list<juce::var> elements) { return juce::Array<juce::var> (elements); }

        static juce::var value (const juce::ValueTree& node, const juce::String& name)
        {
            return shared::tree::findChildParameter (node, name)[shared::treeIds::value];
        }

        /** A client's write of a parameter's value. */
        static void write (const juce::ValueTree& node, const juce::String& name, const juce::var& v)
        {
            clientSets (shared::tree::findChildParameter (node, name), v);
        }

        maronel::network::MessageClientMap messageMap;
        shared::CommandManager commands { messageMap, [] (const juce::String&) { return true; } };
        shared::Device deviceRecord;
    };
}

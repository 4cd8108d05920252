#pragma once

#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/Device.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "tests/support/models/TavraModelFixture.h"
#include "tests/support/LocalCommand.h"

namespace tavra::test
{
    /** The model fixture with the device-wide pieces models of the whole device use: the device node
        (key 1) and the command registry, the clock manager over the simulated driver, and commands sent
        as a client on this machine sends them.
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

        /** A command as a client on this machine sends it. */
        void run (int commandId, const juce::var& payload)
        {
            commands.receive (makeLocalCommand (1, commandId, payload));
        }

        static juce::var array (std::initializer_list<juce::var> elements) { return juce::Array<juce::var> (elements); }

        maronel::network::MessageClientMap messageMap;
        shared::CommandManager commands { messageMap, [] (const juce::String&) { return true; } };
        shared::Device deviceRecord;
    };
}

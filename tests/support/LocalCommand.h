#pragma once

#include "shared/model/devices/CommandManager.h"

namespace tavra::test
{
    /** A command message as a client on this machine sends it. */
    inline shared::CommandManager::Message makeLocalCommand (int deviceKey, int commandId, const juce::var& payload)
    {
        shared::CommandManager::Message message;
        message.deviceKey = deviceKey;
        message.commandId = commandId;
        message.payload = payload;
        message.address = "127.0.0.1";
        return message;
    }
}

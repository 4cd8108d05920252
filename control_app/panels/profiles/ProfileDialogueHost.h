#pragma once

#include "shared/gui/AlertWindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the profile-file dialogues use of the program's windows: the alert helper, the window their
    alerts and file choosers belong to, that window's state ("profListFull") and the way a command
    reaches a device's server. The window manager gives one; tests make their own.
*/
struct ProfileDialogueHost
{
    using CommandSender = std::function<bool (const juce::ValueTree& device, int commandId, const juce::Array<juce::var>& arguments)>;

    shared::ui::AlertWindowManager* alerts = nullptr;
    juce::Component* mainWindow = nullptr;
    juce::ValueTree mainWindowState;
    CommandSender sendCommand;
};

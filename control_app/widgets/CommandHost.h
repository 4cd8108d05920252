#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** How a panel offers its commands to the window that shows it, without knowing the window's class: the
    window's command manager and its route from a command id to the component that performs it.
*/
struct CommandHost
{
    juce::ApplicationCommandManager* manager = nullptr;   // told when the commands' states change; may be null

    /** Routes a command id to a target of the window; a null target removes the route. */
    std::function<void (juce::CommandID, juce::ApplicationCommandTarget*)> setCommandTarget;
};

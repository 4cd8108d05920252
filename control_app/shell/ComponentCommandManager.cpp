/*
 * Keeps a map from command id to target and passes queries and invocations on through it. The
 * pointers are not owned, so a target that goes before the window must have its routes removed
 * first.
 */
#include "control_app/shell/ComponentCommandManager.h"

ComponentCommandManager::ComponentCommandManager (juce::ApplicationCommandManager* manager)
    : commandManager (manager)
{
}

void ComponentCommandManager::setCommandTarget (int commandId, juce::ApplicationCommandTarget* target)
{
    // A null entry would be called on the next menu or key press.
    if (target == nullptr)
        targets.erase (commandId);
    else
        targets[commandId] = target;
}

void ComponentCommandManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // A target registered under several ids is asked once for each and adds its whole list every
    // time.
    for (auto& [id, target] : targets)
    {
        juce::Array<juce::CommandID> ofTarget;
        target->getAllCommands (ofTarget);
        commands.addArray (ofTarget);
    }
}

void ComponentCommandManager::getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result)
{
    if (auto* target = findTarget (commandId))
        target->getCommandInfo (commandId, result);
}

bool ComponentCommandManager::perform (const InvocationInfo& info)
{
    if (auto* target = findTarget (info.commandID))
        return target->perform (info);

    return false;
}

juce::ApplicationCommandManager* ComponentCommandManager::getCommandManager() const noexcept
{
    return commandManager;
}

juce::ApplicationCommandTarget* ComponentCommandManager::findTarget (int commandId) const
{
    // Unlike the index operator, find adds no null entry for an unknown id, which getAllCommands
    // would then call.
    auto entry = targets.find (commandId);
    return entry != targets.end() ? entry->second : nullptr;
}

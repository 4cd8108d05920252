#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The command target of a window: each command goes to the panel that registered it, whichever panel
    has the focus. Panels that own commands register with setCommandTarget on their window and live as
    long as it; the next target (the window manager) is the subclass's.

    @code
    window.setCommandTarget (ApplicationCommandIds::nextEqBand, &eqPanel);
    @endcode
*/
class ComponentCommandManager : public juce::ApplicationCommandTarget
{
public:
    /** The command manager is not owned and may be null (a window shown without the application). */
    explicit ComponentCommandManager (juce::ApplicationCommandManager* commandManager);

    /** Routes the command to the target from now on; a null target removes the route. */
    void setCommandTarget (int commandId, juce::ApplicationCommandTarget* target);

    /** Every registered target's commands, in ascending order of the ids they were registered under. */
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;

    /** Asks the command's target; leaves the info as it is when no target has the command. */
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& result) override;

    /** Lets the command's target perform it; false when no target has the command. */
    bool perform (const InvocationInfo& info) override;

    juce::ApplicationCommandManager* getCommandManager() const noexcept;

private:
    juce::ApplicationCommandManager* commandManager;
    std::map<int, juce::ApplicationCommandTarget*> targets;

    juce::ApplicationCommandTarget* findTarget (int commandId) const;
};

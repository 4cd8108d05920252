/*
 * Keeps a window's open flag in a state node shared with its owner, and answers changes reported
 * from that node by restoring the window from it. Construction marks the node open and the close
 * button marks it closed; destruction leaves the flag alone, so a window deleted without its close
 * button stays marked open.
 */
#include "control_app/shell/WindowWithState.h"

namespace UI
{
    const juce::Identifier WindowWithState::windowOpenId { "windowOpen" };

    WindowWithState::WindowWithState (const juce::String& name, juce::Colour backgroundColour, int requiredButtons,
                                      std::function<void()> onCloseToUse, juce::ValueTree stateToUse)
        : juce::DocumentWindow (name, backgroundColour, requiredButtons, true),
          onClose (std::move (onCloseToUse)),
          state (std::move (stateToUse))
    {
        setFocusContainerType (FocusContainerType::focusContainer);
        setUsingNativeTitleBar (true);
        tooltips->watch (*this);
        setStateProperty (windowOpenId, true);
    }

    WindowWithState::~WindowWithState()
    {
        tooltips->unwatch (*this);

        // The framework must let go of the content before it is deleted.
        clearContentComponent();
    }

    void WindowWithState::setContent (std::unique_ptr<juce::Component> content)
    {
        // The window switches to the new content while the old one still exists; the assignment
        // below then deletes the old one. In the reverse order content.get() would be null.
        setContentNonOwned (content.get(), false);
        ownedContent = std::move (content);
    }

    juce::ValueTree WindowWithState::getState() const
    {
        return state;
    }

    juce::var WindowWithState::getStateProperty (const juce::Identifier& name, const juce::var& defaultValue) const
    {
        return state.getProperty (name, defaultValue);
    }

    void WindowWithState::setStateProperty (const juce::Identifier& name, const juce::var& value)
    {
        // Leaving this window out stops its own write from coming back as a restoreFromState call.
        // Other listeners on the node still hear it.
        state.setPropertyExcludingListener (this, name, value, nullptr);
    }

    void WindowWithState::closeButtonPressed()
    {
        // Marked closed first, so the callback (which may delete this window) sees it closed.
        setStateProperty (windowOpenId, false);

        // This stays the last statement, because the callback may delete the window and its
        // members.
        if (onClose)
            onClose();
    }

    // Whichever property changed, the whole state is applied again.
    void WindowWithState::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
    {
        restoreFromState();
    }

    void WindowWithState::valueTreeRedirected (juce::ValueTree&)
    {
        restoreFromState();
    }
}

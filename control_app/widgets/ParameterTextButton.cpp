/*
 * Keeps a toggle button in step with a node's value. Reports from the binding go through
 * showState, which sets the toggle and its text together, and clicked writes the inverse of
 * stateShown back through the same binding. stateShown is the reference for both directions, so it
 * changes only with a shown value or when the binding is cleared.
 */
#include "control_app/widgets/ParameterTextButton.h"

ParameterTextButton::ParameterTextButton (const juce::String& name)
    : AccessibleTextButton (name)
{
    setBufferedToImage (true);
}

ParameterTextButton::ParameterTextButton (const juce::String& name, const juce::ValueTree& node,
                                          shared::ValueModelServicePtr service, const juce::String& on, const juce::String& off)
    : ParameterTextButton (name)
{
    setParameter (node, std::move (service), on, off);
}

ParameterTextButton::ParameterTextButton (const juce::String& name, const juce::ValueTree& node, shared::ValueModelServicePtr service)
    : ParameterTextButton (name, node, std::move (service), name, name)
{
}

void ParameterTextButton::setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service,
                                        const juce::String& on, const juce::String& off)
{
    setClickingTogglesState (true);
    // Set whatever the node holds, so that clicked also runs for a binding that cannot write and
    // can put the toggle back.
    parameterGiven = true;
    // Both texts must be in place before bind, since showState reads them as soon as a value is
    // reported.
    onText = on.isNotEmpty() ? on : getName();
    offText = off.isNotEmpty() ? off : getName();

    binding.bind (node, std::move (service), [this] (const juce::var& value)
    {
        // A node without "value" shows nothing from it.
        if (! value.isVoid())
            showState (value);
    });
}

void ParameterTextButton::clearParameter()
{
    binding.clear();
    parameterGiven = false;
    setClickingTogglesState (false);
    // Otherwise a later binding to a node without a value would start from the old state.
    stateShown = false;
    setToggleState (false, juce::dontSendNotification);
    setButtonText (getName());
}

void ParameterTextButton::clicked (const juce::ModifierKeys& modifiers)
{
    if (! parameterGiven)
        return;

    const auto allowed = ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
                      || onModifierClick == nullptr
                      || onModifierClick (modifiers);

    // With stateShown true this asks for 0. What is shown afterwards is the value that write
    // returns, not the one asked for.
    const auto written = allowed ? binding.write (stateShown ? 0 : 1, ParameterBinding::Echo::quiet) : std::nullopt;

    // The framework flipped the toggle before this call: without a write it goes back to the node's state.
    if (written)
        showState (*written);
    else
        setToggleState (stateShown, juce::dontSendNotification);
}

void ParameterTextButton::showState (const juce::var& value)
{
    stateShown = (bool) value;
    setToggleState (stateShown, juce::dontSendNotification);
    setButtonText (stateShown ? onText : offText);
}

#pragma once

#include "control_app/widgets/AccessibleTextButton.h"
#include "control_app/widgets/ParameterBinding.h"

#include <functional>

/** A button that shows and toggles a boolean parameter of a device, with a text for each state.

    A click writes the inverse of the state shown, through the parameter's value model, and shows the
    result at once rather than waiting for the device's echo. A click that writes nothing (vetoed, no key,
    no model) leaves the button showing the parameter's state. Buffered to an image.
*/
class ParameterTextButton : public AccessibleTextButton
{
public:
    /** Unbound; the name is the button text. */
    explicit ParameterTextButton (const juce::String& name);

    /** Bound to the node (see setParameter). */
    ParameterTextButton (const juce::String& name, const juce::ValueTree& node, shared::ValueModelServicePtr service,
                         const juce::String& onText, const juce::String& offText);

    /** Bound to the node, the name being both texts. */
    ParameterTextButton (const juce::String& name, const juce::ValueTree& node, shared::ValueModelServicePtr service);

    /** Binds to the node, replacing an earlier binding; an empty text is replaced by the button's name. */
    void setParameter (const juce::ValueTree& node, shared::ValueModelServicePtr service,
                       const juce::String& onText, const juce::String& offText);

    /** Drops the binding: off, the name as text, clicks no longer toggle or write. */
    void clearParameter();

    juce::ValueTree getParameter() const   { return binding.getNode(); }

    /** Asked before a click with Shift, Ctrl or Alt held; false stops the click. */
    std::function<bool (const juce::ModifierKeys&)> onModifierClick;

    void clicked (const juce::ModifierKeys& modifiers) override;

private:
    void showState (const juce::var& value);

    ParameterBinding binding;
    bool parameterGiven = false;
    bool stateShown = false;
    juce::String onText, offText;
};

/*
 * Connects a widget's value to one node's "value" property in both directions. takeUserMove stores
 * the move and queues the write; until handleAsyncUpdate runs, the listener only notes that the
 * tree moved, and otherwise it forwards new values through forceUpdate. writeParameter raises
 * writing around its own change so the listener can tell it from one made elsewhere.
 */
#include "streamdeck_plugin/widgets/VTWidget.h"

#include <utility>

VTWidget::VTWidget (ESDAction& owner) : action (owner)
{
}

void VTWidget::setAvailable (bool shouldBeAvailable)
{
    if (available == shouldBeAvailable)
        return;

    available = shouldBeAvailable;

    // The value is unchanged here, but the virtual setValue lets a subclass send it again.
    if (available)
        setValue (value);
    else
        action.setState (0);
}

void VTWidget::setCallback (std::function<void()> callback)
{
    setter = std::move (callback);
    setAvailable (true);
}

void VTWidget::showUnavailable()
{
    action.showAlert();
}

void VTWidget::takeUserMove (const juce::var& newValue)
{
    // Unavailable, the move writes nothing: the key keeps the device's value for when it is back.
    if (available)
        setValue (newValue);

    movePending = true;
    triggerAsyncUpdate();
}

void VTWidget::handleAsyncUpdate()
{
    movePending = false;
    ESDWidget::handleAsyncUpdate();

    // What the tree took meanwhile, when the move was not written over it (unavailable, no model).
    if (std::exchange (treeMovedMeanwhile, false) && followed.hasProperty ("value") && followed["value"] != value)
        forceUpdate (followed["value"]);
}

void VTWidget::listenTo (juce::ValueTree param, bool ignoreOwnWrites)
{
    listener.reset();
    followed = param;
    ignoringOwnWrites = ignoreOwnWrites;
    listener = std::make_unique<shared::PropertyListener> (param, "value", [this] (const juce::var& newValue)
    {
        if (writing)
        {
            if (! ignoringOwnWrites)
                forceUpdate (newValue);

            return;
        }

        if (movePending)
            treeMovedMeanwhile = true;
        else if (! isOvertakenEcho (newValue))
            forceUpdate (newValue);
    }, true);
}

std::optional<juce::var> VTWidget::writeParameter (juce::ValueTree param)
{
    if (model == nullptr || ! param.isValid())
        return {};

    const auto constrained = model->constrain (value);

    if (shared::ValueModel::isNonFiniteNumber (constrained))
        return {};

    // ValueTree calls its listeners inside setProperty, so the flag must be up before the call; it
    // falls back when the scope ends.
    const juce::ScopedValueSetter<bool> duringWrite (writing, true);
    param.setProperty ("value", constrained, nullptr);
    return constrained;
}

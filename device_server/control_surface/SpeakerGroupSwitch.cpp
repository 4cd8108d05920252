/*
 * Ties one key to the same parameter across the outputs of a speaker group. setParam collects the
 * parameters and listens to each of them; a change runs refreshState, which sets the key, and a
 * press runs applySurfaceValue, which writes the key's value to them all. The helper is held by
 * reference, so it must outlive the key.
 */
#include "device_server/control_surface/SpeakerGroupSwitch.h"

SpeakerGroupSwitch::SpeakerGroupSwitch (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor,
                                        int group, const SpeakerGroupHelper& helper, const juce::String& name)
    : ControlSwitch (persistenceId, visibleName, processor),
      groups (helper),
      groupId (group)
{
    configureKey (2, 2, 0, 1, true);
    setCallback ([this] { applySurfaceValue(); });
    setParam (name);
}

void SpeakerGroupSwitch::setParam (const juce::String& name)
{
    // The old listeners go first, before the list that their callback reads is rebuilt.
    listeners.clear();
    parameters.clear();
    parameterName = name;

    for (const auto outputIndex : groups.getOutputIndexes (groupId))
    {
        const auto parameter = findParam (groups.findOutput (outputIndex), name, true);

        if (! parameter.isValid())
            continue;

        parameters.push_back (parameter);
        listeners.push_back (std::make_unique<shared::PropertyListener> (parameter, "value", [this] (const juce::var&) { refreshState(); }, true));
    }

    refreshState();
}

void SpeakerGroupSwitch::refreshState()
{
    for (const auto& parameter : parameters)
    {
        // One output that is off decides it: three muted outputs out of four give 0.
        if (! (bool) parameter.getProperty ("value"))
        {
            setState (0);
            return;
        }
    }

    setState (1);
}

void SpeakerGroupSwitch::applySurfaceValue()
{
    auto* processor = getProcessor();

    if (processor == nullptr)
        return;

    // Every output of the group, also those already at the value.
    const auto value = getSwitch().getCachedValue();

    for (const auto& parameter : parameters)
        processor->writeParameter (parameter, value);
}

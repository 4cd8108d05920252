/*
 * Gives one key the job of switching off a chosen parameter on the speaker outputs together. The
 * settings pick the parameter, the key's callback writes false to it on each speaker output
 * through its value model, and one picture serves all states of the key.
 */
#include "streamdeck_plugin/actions/ClearSpeakerAction.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "streamdeck_plugin/actions/SpeakerAction.h"
#include "streamdeck_plugin/actions/SpeakerKeyImages.h"

ClearSpeakerAction::ClearSpeakerAction (ESDConnection& connection, juce::String actionId, juce::String context,
                                        const ActionEnvironment& environment, juce::ValueTree o,
                                        std::shared_ptr<shared::ValueModelService> s)
    : ConfigurableAction (connection, std::move (actionId), std::move (context), environment), outputs (std::move (o)), service (std::move (s))
{
}

void ClearSpeakerAction::propertyInspectorMessage (const juce::var& payload)
{
    answerPropertyInspector (payload, { { "get_action", [] { return SpeakerAction::listParameterChoices(); } } });
}

void ClearSpeakerAction::applySettings (const juce::var& newSettings)
{
    const auto choice = readNumber (newSettings, "action");

    // Text "1" picks name 0 and "2" name 1. Anything else returns here, before the number is used
    // as an array index.
    if (! choice || *choice < 1 || *choice > 2)
        return;

    const auto name = streamdeck::speakerParameterNames[*choice - 1];
    key.setCallback ([this, name]
    {
        for (const auto& output : outputs)
        {
            // A missing index reads as 0, so such an output is skipped like output 0.
            const auto index = (int) output["index"];

            if (index != 0 && index <= lastSpeakerIndex)
                streamdeck::writeParameterValue (streamdeck::findParameterBelow (output, name), false, service.get());
        }
    });

    drawKeyImages ([&] (int) { return loadIcon ("/imgs/key_icons/clear"); }, name, {}, false);
}

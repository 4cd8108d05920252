/*
 * Lets a key toggle the mute parameter of one output picked in its settings. The property
 * inspector is given the outputs to choose from, and the chosen number leads back to the output
 * whose parameter is then bound to the key.
 */
#include "streamdeck_plugin/actions/MuteAction.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "shared/model/tree/TreeQuery.h"

MuteAction::MuteAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                        const SpeakerGroupHelper& g, std::shared_ptr<shared::ValueModelService> s)
    : ConfigurableAction (connection, std::move (actionId), std::move (context), environment), groups (g), service (std::move (s))
{
}

juce::Array<juce::var> MuteAction::listMonitorOutputs (const juce::ValueTree& outputs)
{
    juce::Array<juce::var> items;

    // An output in several groups is listed when 5 is among them. Output index 2 is offered as 3,
    // which applySettings turns back into 2.
    for (const auto& output : outputs)
        if ((int) output["index"] == 0 || streamdeck::getOutputGroups (output).contains (5))
            items.add (makeItem (output["name"].toString(), (int) output["index"] + 1));

    return items;
}

void MuteAction::propertyInspectorMessage (const juce::var& payload)
{
    answerPropertyInspector (payload, { { "get_item", [this] { return listMonitorOutputs (groups.getOutputs()); } } });
}

void MuteAction::applySettings (const juce::var& newSettings)
{
    const auto item = readNumber (newSettings, "item");

    if (! item || *item < 1)
        return;

    const auto output = streamdeck::findOutput (groups.getOutputs(), *item - 1);
    const auto mute = shared::tree::findChildParameter (output, "Mute");

    // Both must be found before the key's pictures or binding are touched.
    if (! output.isValid() || ! mute.isValid())
        return;

    const auto headphone = (int) output["outputType"] == 1;
    drawKeyImages ([&] (int state) { return loadIcon ((headphone ? "/imgs/key_icons/hp_mute_" : "/imgs/key_icons/mute_") + juce::String (state)); },
                   output["name"].toString(), {}, true);
    key.setParameter (mute, service);
}

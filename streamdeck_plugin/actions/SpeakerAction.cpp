/*
 * Turns a key's settings into a mute or solo control for one output. The property inspector is
 * offered outputs and choices as numbers one above their index; applySettings takes these back,
 * finds the output and its parameter, draws the key in the group's colour and hands the parameter
 * to the key together with the service.
 */
#include "streamdeck_plugin/actions/SpeakerAction.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "streamdeck_plugin/actions/SpeakerKeyImages.h"

SpeakerAction::SpeakerAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                              const SpeakerGroupHelper& g, std::shared_ptr<shared::ValueModelService> s)
    : ConfigurableAction (connection, std::move (actionId), std::move (context), environment), groups (g), service (std::move (s))
{
}

juce::Array<juce::var> SpeakerAction::listParameterChoices()
{
    return { makeItem ("Mute", 1), makeItem ("Solo", 2) };
}

void SpeakerAction::propertyInspectorMessage (const juce::var& payload)
{
    answerPropertyInspector (payload, {
        { "get_item", [this]
          {
              // Speakers: not output 0, and in a speaker group (an output in several counts once).
              juce::Array<juce::var> items;

              for (const auto& output : groups.getOutputs())
              {
                  const auto outputGroups = streamdeck::getOutputGroups (output);
                  // One group below 5 is enough: an output in groups 1 and 7 is listed, one in
                  // group 7 alone is not.
                  const auto isSpeaker = std::any_of (outputGroups.begin(), outputGroups.end(), [] (int g) { return g < 5; });

                  if ((int) output["index"] != 0 && isSpeaker)
                      items.add (makeItem (output["name"].toString(), (int) output["index"] + 1));
              }

              return items;
          } },
        { "get_action", [] { return listParameterChoices(); } } });
}

void SpeakerAction::applySettings (const juce::var& newSettings)
{
    const auto item = readNumber (newSettings, "item");
    const auto choice = readNumber (newSettings, "action");

    // The range check protects the lookup in speakerParameterNames, which has entries 0 and 1
    // only. Incomplete settings leave the key as it was.
    if (! item || ! choice || *choice < 1 || *choice > 2)
        return;

    const auto output = streamdeck::findOutput (groups.getOutputs(), *item - 1);
    const auto param = streamdeck::findParameterBelow (output, streamdeck::speakerParameterNames[*choice - 1]);

    if (! output.isValid() || ! param.isValid())
        return;

    juce::String colour ("none");

    // The map is in ascending order and the loop stops at the first group holding the output, so
    // an output in groups 1 and 3 gets the colour of group 1. Group -1 sorts first and keeps
    // "none".
    for (const auto& [group, members] : groups.getGroups())
        if (std::find (members.begin(), members.end(), (int) output["index"]) != members.end())
        {
            if (group != -1)
                colour = SpeakerGroupHelper::getGroupColour (group);

            break;
        }

    drawKeyImages ([&] (int state) { return streamdeck::makeSpeakerIcon (environment.packageFolder, *choice - 1, state, colour); },
                   output["name"].toString(), {}, true);
    key.setParameter (param, service);
}

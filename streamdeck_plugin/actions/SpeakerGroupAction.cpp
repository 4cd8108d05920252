/*
 * Makes one key act for a whole speaker group. applySettings remembers group and choice, setParam
 * gathers the matching parameter of each output in the group and listens to it, and recompute
 * derives the key's value from all of them. A press takes the opposite way: the writer set in the
 * constructor copies the key's value to the gathered members.
 */
#include "streamdeck_plugin/actions/SpeakerGroupAction.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "streamdeck_plugin/actions/SpeakerAction.h"
#include "streamdeck_plugin/actions/SpeakerKeyImages.h"

SpeakerGroupAction::SpeakerGroupAction (ESDConnection& connection, juce::String actionId, juce::String context,
                                        const ActionEnvironment& environment, const SpeakerGroupHelper& g,
                                        std::shared_ptr<shared::ValueModelService> s)
    : ConfigurableAction (connection, std::move (actionId), std::move (context), environment), groups (g), service (std::move (s))
{
    key.mode = ESDButton::toggle;
    key.setWriter ([this]
    {
        // Read once before the loop, because a member's listener can call recompute between the
        // writes. With two members off, a press gives 1; after the first write recompute would set
        // the key back to 0, yet the second member still has to receive 1.
        const auto value = key.getValue();

        for (auto& member : members)
            streamdeck::writeParameterValue (member, value, service.get());
    });
}

void SpeakerGroupAction::disappeared()
{
    ConfigurableAction::disappeared();
    // With -1 here, applySettings stops short of setParam until the settings name an item again.
    group = -1;
}

void SpeakerGroupAction::propertyInspectorMessage (const juce::var& payload)
{
    answerPropertyInspector (payload, {
        { "get_item", [this]
          {
              juce::Array<juce::var> items;

              for (const auto& [index, outputs] : groups.getGroups())
                  if (index < 5)
                      items.add (makeItem (SpeakerGroupHelper::getGroupName (index), index + 1));

              return items;
          } },
        { "get_action", [] { return SpeakerAction::listParameterChoices(); } } });
}

void SpeakerGroupAction::applySettings (const juce::var& newSettings)
{
    // Each value is kept on its own, so settings naming only one of them combine with the other
    // from before. Item 3 and action 2 give group 2 and "Solo".
    if (const auto item = readNumber (newSettings, "item"))
        group = *item - 1;

    if (const auto choice = readNumber (newSettings, "action"))
        parameterChoice = *choice - 1;

    if (group == -1 || parameterChoice == -1 || parameterChoice > 1)
        return;

    setParam();
}

void SpeakerGroupAction::setParam()
{
    // The old listeners go first, so parameters of the previous group no longer reach recompute.
    memberListeners.clear();
    members.clear();
    const auto name = streamdeck::speakerParameterNames[parameterChoice];

    for (const auto outputIndex : groups.getOutputIndexes (group))
    {
        const auto param = streamdeck::findParameterBelow (streamdeck::findOutput (groups.getOutputs(), outputIndex), name);

        // An output without this parameter is left out and has no say in the key's value.
        if (! param.isValid())
            continue;

        members.push_back (param);
        memberListeners.push_back (std::make_unique<shared::PropertyListener> (param, "value", [this] (const juce::var&) { recompute(); }));
    }

    recompute();
    const auto colour = SpeakerGroupHelper::getGroupColour (group);
    drawKeyImages ([&] (int state) { return streamdeck::makeSpeakerIcon (environment.packageFolder, parameterChoice, state, colour); },
                   SpeakerGroupHelper::getGroupName (group), {}, true);
    key.setAvailable (true);
}

void SpeakerGroupAction::recompute()
{
    // Members at 1, 1 and 0 leave the key off, so the next press turns on all three.
    const auto allOn = std::all_of (members.begin(), members.end(), [] (const juce::ValueTree& m) { return (bool) m["value"]; });
    key.setValue (allOn);
}

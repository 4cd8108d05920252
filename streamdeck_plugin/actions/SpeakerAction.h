#pragma once

#include "streamdeck_plugin/actions/ConfigurableAction.h"
#include "streamdeck_plugin/actions/SpeakerGroupHelper.h"

/** Mutes or solos one speaker: "item" is the output's number, "action" 1 mute or 2 solo; the key
    toggles the parameter and wears the colour of the speaker's group.
*/
class SpeakerAction : public ConfigurableAction
{
public:
    SpeakerAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                   const SpeakerGroupHelper& groups, std::shared_ptr<shared::ValueModelService> service);

    void propertyInspectorMessage (const juce::var& payload) override;

    /** ("Mute", 1), ("Solo", 2). */
    static juce::Array<juce::var> listParameterChoices();

protected:
    void applySettings (const juce::var& settings) override;

private:
    const SpeakerGroupHelper& groups;
    std::shared_ptr<shared::ValueModelService> service;
};

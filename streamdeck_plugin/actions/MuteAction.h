#pragma once

#include "streamdeck_plugin/actions/ConfigurableAction.h"
#include "streamdeck_plugin/actions/SpeakerGroupHelper.h"

/** Mutes one output: "item" is the output's number (index + 1); the key toggles its "Mute". */
class MuteAction : public ConfigurableAction
{
public:
    MuteAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                const SpeakerGroupHelper& groups, std::shared_ptr<shared::ValueModelService> service);

    void propertyInspectorMessage (const juce::var& payload) override;

    /** The outputs a mute or volume key can name: output 0 and the headphone group (5). */
    static juce::Array<juce::var> listMonitorOutputs (const juce::ValueTree& outputs);

protected:
    void applySettings (const juce::var& settings) override;

    const SpeakerGroupHelper& groups;
    std::shared_ptr<shared::ValueModelService> service;
};

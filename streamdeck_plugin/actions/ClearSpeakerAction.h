#pragma once

#include "streamdeck_plugin/actions/ConfigurableAction.h"

/** Clears every speaker's mute ("action" 1) or solo ("action" 2): outputs 1 to 16, never output 0 or
    the outputs above the speakers.
*/
class ClearSpeakerAction : public ConfigurableAction
{
public:
    ClearSpeakerAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                        juce::ValueTree outputs, std::shared_ptr<shared::ValueModelService> service);

    void propertyInspectorMessage (const juce::var& payload) override;

    static constexpr int lastSpeakerIndex = 16;

protected:
    void applySettings (const juce::var& settings) override;

private:
    juce::ValueTree outputs;
    std::shared_ptr<shared::ValueModelService> service;
};

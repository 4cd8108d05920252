#pragma once

#include "streamdeck_plugin/actions/ConfigurableAction.h"
#include "streamdeck_plugin/actions/SpeakerGroupHelper.h"

/** Mutes or solos a speaker group: "item" is the group index + 1, "action" 1 mute or 2 solo. The key is
    on while every member is on, and a press writes its new value to every member.
*/
class SpeakerGroupAction : public ConfigurableAction
{
public:
    SpeakerGroupAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                        const SpeakerGroupHelper& groups, std::shared_ptr<shared::ValueModelService> service);

    void disappeared() override;
    void propertyInspectorMessage (const juce::var& payload) override;

    const std::vector<juce::ValueTree>& getMembers() const noexcept  { return members; }

protected:
    void applySettings (const juce::var& settings) override;

private:
    void setParam();
    void recompute();

    const SpeakerGroupHelper& groups;
    std::shared_ptr<shared::ValueModelService> service;
    int group = -1;
    int parameterChoice = -1;
    std::vector<juce::ValueTree> members;
    std::vector<std::unique_ptr<shared::PropertyListener>> memberListeners;
};

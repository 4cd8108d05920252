#pragma once

#include "streamdeck_plugin/actions/ConfigurableAction.h"
#include "streamdeck_plugin/actions/ProfileActionContainer.h"

/** Recalls one profile slot: "profile" is the slot number + 1. The key of the active slot is lit. */
class ProfileAction : public ConfigurableAction
{
public:
    ProfileAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                   ProfileActionContainer& container);
    ~ProfileAction() override;

    void propertyInspectorMessage (const juce::var& payload) override;

protected:
    void applySettings (const juce::var& settings) override;

private:
    ProfileActionContainer& container;
};

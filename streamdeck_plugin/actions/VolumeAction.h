#pragma once

#include "streamdeck_plugin/actions/MuteAction.h"

/** One output's volume: with "step" 0 (or none) the dial turns "Vol" and its press toggles "Mute";
    with "step" 1 the key turns it up by one interval, any other step by step x interval (down for
    negative steps), repeating while held.
*/
class VolumeAction : public MuteAction
{
public:
    VolumeAction (ESDConnection& connection, juce::String actionId, juce::String context, const ActionEnvironment& environment,
                  const SpeakerGroupHelper& groups, std::shared_ptr<shared::ValueModelService> service);

    float getStep() const noexcept  { return step; }

protected:
    void applySettings (const juce::var& settings) override;

private:
    void setParam (int stepSetting, int outputIndex);

    float step = 0.0f;
};

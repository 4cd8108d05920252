#pragma once

#include "device_server/control_surface/ControlSwitch.h"
#include "device_server/control_surface/SpeakerGroupHelper.h"

/** A key for a speaker group: it switches one parameter ("Mute", "Solo") of every output of the group at
    once, and lights only while that parameter is on for all of them (a group without the parameter
    shows on).
*/
class SpeakerGroupSwitch : public ControlSwitch
{
public:
    SpeakerGroupSwitch (const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor,
                        int groupId, const SpeakerGroupHelper& groups, const juce::String& parameterName);

    /** Binds the key to the parameter of that name of every output of its group. */
    void setParam (const juce::String& parameterName);

    /** Lights the key when no bound parameter is off. */
    void refreshState();

    int getGroupId() const noexcept   { return groupId; }

private:
    void applySurfaceValue();

    const SpeakerGroupHelper& groups;
    const int groupId;
    juce::String parameterName;
    std::vector<std::unique_ptr<shared::PropertyListener>> listeners;
    std::vector<juce::ValueTree> parameters;
};

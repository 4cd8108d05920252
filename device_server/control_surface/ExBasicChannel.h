#pragma once

#include "device_server/control_surface/ExChannel.h"

/** A cue mix's strip: its volume on the fader, its mute on the fader's switch. */
class ExBasicChannel : public ExChannel
{
public:
    ExBasicChannel (const juce::ValueTree& mix, std::shared_ptr<shared::ValueModelService> service, const juce::String& format,
                    int type, const juce::String& group, juce::uint32 colour, int channelIndex, const juce::String& name);
    ~ExBasicChannel() override;

    void onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value) override;

private:
    void buildSections() override;
};

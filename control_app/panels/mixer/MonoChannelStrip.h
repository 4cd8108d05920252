#pragma once

#include "control_app/panels/mixer/ChannelStripComponentBuilder.h"

/** The strip of one mixer "Channel": one pan knob, one meter, and the input controls of its input. */
class MonoChannelStrip : public ChannelStripComponentBuilder
{
public:
    MonoChannelStrip() = default;

    void setPan (const juce::ValueTree& channel, shared::ValueModelServicePtr service) override;
    void createMeters() override;
    int getNumChannels() const override    { return 1; }

protected:
    juce::Range<int> getButtonSpan() const override;
    bool placesSourceControls() const override   { return true; }
    void placeMetersAndFader (juce::Rectangle<int> area) override;

private:
    friend std::unique_ptr<MonoChannelStrip> buildMonoStrip (const juce::ValueTree&, shared::ValueModelServicePtr, int);
};

/** A strip bound to the channel's "Vol", "Pan", "Solo" and "Mute", in the colour of mix `mixIndex`. */
std::unique_ptr<MonoChannelStrip> buildMonoStrip (const juce::ValueTree& channel, shared::ValueModelServicePtr service, int mixIndex);

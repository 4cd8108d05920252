#pragma once

#include "control_app/panels/mixer/ChannelStripComponentBuilder.h"

/** The strip of a stereo-linked mixer "Pair": fader, solo and mute of its first channel, a pan knob per
    channel, a left and a right meter, and the input controls of both inputs.
*/
class StereoChannelStrip : public ChannelStripComponentBuilder
{
public:
    StereoChannelStrip() = default;

    /** One knob per "Channel" child of the pair that has "Pan": "Left Pan", then "Right Pan". */
    void setPan (const juce::ValueTree& pair, shared::ValueModelServicePtr service) override;
    void createMeters() override;
    int getNumChannels() const override    { return 2; }

protected:
    juce::Range<int> getButtonSpan() const override;
    bool placesSourceControls() const override   { return getNumInputControls() > 0; }
    void placeMetersAndFader (juce::Rectangle<int> area) override;

private:
    friend std::unique_ptr<StereoChannelStrip> buildStereoStrip (const juce::ValueTree&, shared::ValueModelServicePtr, int);
};

/** A strip bound to the pair: its name, its channels' pans, and its first channel's "Vol", "Solo" and "Mute". */
std::unique_ptr<StereoChannelStrip> buildStereoStrip (const juce::ValueTree& pair, shared::ValueModelServicePtr service, int mixIndex);

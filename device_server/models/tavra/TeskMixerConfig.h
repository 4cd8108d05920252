#pragma once

#include "device_server/models/tavra/MixerModel.h"

/** The main product's mixer: three mixes ("MASTER MIX", "CUE A", "CUE B") of twelve input pairs, the two
    microphone inputs first, then the sixteen optical inputs, then the six DAW playback channels
    (channel 0 "Mic 1" ... channel 23 "DAW 6").
*/
class TeskMixerConfig : public MixerModel::Config
{
public:
    TeskMixerConfig();

    std::vector<juce::String> getMixNames() const override;
    std::vector<MixerModel::PairConfig> getPairs() const override;

private:
    std::vector<juce::String> mixNames;
    std::vector<MixerModel::PairConfig> pairs;
};

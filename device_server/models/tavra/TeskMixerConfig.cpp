/*
 * Builds the fixed lists of mixes and stereo input pairs once, in the constructor; the getters
 * return copies. The order of the push_back calls sets the order of the pairs.
 */
#include "device_server/models/tavra/TeskMixerConfig.h"

namespace
{
    enum InputGroup { dawPlayback = 0, microphone = 1, optical = 2 };
}

TeskMixerConfig::TeskMixerConfig()
    : mixNames { "MASTER MIX", "CUE A", "CUE B" }
{
    // "OPT 1/2" holds "OPT 1" and "OPT 2", and so on.
    auto addNumberedPairs = [this] (const juce::String& prefix, int channels, int group)
    {
        // For 6 channels, first takes 1, 3 and 5 and gives three pairs; an odd count would leave
        // its last channel out.
        for (int first = 1; first < channels; first += 2)
        {
            const auto left = prefix + juce::String (first), right = prefix + juce::String (first + 1);
            pairs.push_back ({ left + "/" + juce::String (first + 1), left, right, group });
        }
    };

    pairs.push_back ({ "Mic 1/Mic 2", "Mic 1", "Mic 2", microphone });
    addNumberedPairs ("OPT ", 16, optical);
    addNumberedPairs ("DAW ", 6, dawPlayback);
}

std::vector<juce::String> TeskMixerConfig::getMixNames() const
{
    return mixNames;
}

std::vector<MixerModel::PairConfig> TeskMixerConfig::getPairs() const
{
    return pairs;
}

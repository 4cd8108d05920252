/*
 * Answers lookups in a parsed profile by sample rate and channel type. The getters go through
 * findChannel and turn a missing rate or channel into an empty result, so callers need no check of
 * their own before asking.
 */
#include "device_server/soundid/SonarworksProfile.h"

namespace Sonarworks
{
    bool Profile::hasConfigurationForSampleRate (int rate) const
    {
        const auto found = channelsByRate.find (rate);
        return found != channelsByRate.end() && ! found->second.empty();
    }

    // The pointer leads into channelsByRate, so it must not be kept longer than the profile lives.
    const ChannelRecord* Profile::findChannel (int type, int rate) const
    {
        const auto found = channelsByRate.find (rate);

        if (found == channelsByRate.end())
            return nullptr;

        for (const auto& channel : found->second)
            if (channel.type == type)
                return &channel;

        return nullptr;
    }

    std::optional<double> Profile::getBalanceGain (int type, int rate) const
    {
        const auto* channel = findChannel (type, rate);
        // An empty result means either no such channel or a channel without a level.
        return channel != nullptr ? channel->balanceGain : std::nullopt;
    }

    std::optional<double> Profile::getDelay (int type, int rate) const
    {
        const auto* channel = findChannel (type, rate);
        return channel != nullptr ? channel->delay : std::nullopt;
    }

    std::vector<std::vector<double>> Profile::getCoefficients (int type, int rate) const
    {
        const auto* channel = findChannel (type, rate);
        return channel != nullptr ? channel->sections : std::vector<std::vector<double>> {};
    }

    std::vector<PeqFilter> Profile::getPeqFilters (int type) const
    {
        const auto* channel = findChannel (type, 44100);
        return channel != nullptr ? channel->filters : std::vector<PeqFilter> {};
    }
}

#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Sonarworks
{
    class Profile;
}

/** Declared in SoundIdProfileReader.h. */
std::unique_ptr<Sonarworks::Profile> parseSoundIdProfile (const juce::String& text);

namespace Sonarworks
{
    /** One parametric filter of a channel as SoundID Reference describes it. */
    struct PeqFilter
    {
        double frequency = 0.0, gain = 0.0, qFactor = 0.0;
    };

    /** One loudspeaker channel of one sample rate. A level or delay the document leaves out is
        nothing, so that an import leaves the device's value as it is.
    */
    struct ChannelRecord
    {
        std::optional<double> balanceGain;   // dB
        std::optional<double> delay;         // ms
        int type = -1;                       // see soundIdChannelTypes; -1 for a name not there
        std::vector<std::vector<double>> sections;   // as written: b0, b1, b2, a0, a1, a2 (or without a0)
        std::vector<PeqFilter> filters;
    };

    /** A room-correction result of SoundID Reference, read by parseSoundIdProfile and immutable after. */
    class Profile
    {
    public:
        Profile() = default;

        const juce::String& getName() const noexcept       { return name; }
        int getChannelCount() const noexcept                { return channelCount; }
        bool isParsed() const noexcept                      { return parsed; }

        /** True when the rate has at least one channel. */
        bool hasConfigurationForSampleRate (int rate) const;

        /** The first channel of the rate whose type is the type, or null. */
        const ChannelRecord* findChannel (int type, int rate) const;

        /** That channel's level; nothing when the channel is missing or gives none. */
        std::optional<double> getBalanceGain (int type, int rate) const;

        /** That channel's delay; nothing when the channel is missing or gives none. */
        std::optional<double> getDelay (int type, int rate) const;

        /** That channel's sections; empty when it is missing. */
        std::vector<std::vector<double>> getCoefficients (int type, int rate) const;

        /** The filters of the first channel of 44100 Hz of the type; empty when it is missing. */
        std::vector<PeqFilter> getPeqFilters (int type) const;

        const std::map<int, int>& getConfigurations() const noexcept                            { return configurations; }
        const std::map<int, std::vector<ChannelRecord>>& getChannelsByRate() const noexcept      { return channelsByRate; }

    private:
        friend std::unique_ptr<Profile> (::parseSoundIdProfile) (const juce::String&);

        juce::String name { "N/A" };
        bool parsed = false;
        int channelCount = 0;
        std::map<int, int> configurations;                          // id -> sample rate
        std::map<int, std::vector<ChannelRecord>> channelsByRate;   // sample rate -> channels
    };
}

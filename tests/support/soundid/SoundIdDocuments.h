#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// SoundID Reference's profile documents as the tests, the fake SoundID Reference and the benchmarks
// write them: one configuration per sample rate and the same channels in each.
namespace tavra::test
{
    struct SoundIdChannel
    {
        juce::String type;
        std::optional<double> balanceGain, delay;
        std::vector<std::vector<double>> sections;
        std::vector<juce::String> peqFilters;   // each a JSON object as it stands in the document
    };

    inline juce::String numberText (double v)
    {
        return juce::String (v, 17).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    inline juce::String channelJson (const SoundIdChannel& channel)
    {
        juce::StringArray members { "\"type\": " + juce::JSON::toString (channel.type) };

        if (channel.balanceGain)
            members.add ("\"balance_gain\": " + numberText (*channel.balanceGain));

        if (channel.delay)
            members.add ("\"delay\": " + numberText (*channel.delay));

        juce::StringArray sections;

        for (const auto& section : channel.sections)
        {
            juce::StringArray numbers;

            for (const auto n : section)
                numbers.add (numberText (n));

            sections.add ("[" + numbers.joinIntoString (", ") + "]");
        }

        members.add ("\"coefs\": [" + sections.joinIntoString (", ") + "]");

        if (! channel.peqFilters.empty())
        {
            juce::StringArray filters;

            for (const auto& f : channel.peqFilters)
                filters.add (f);

            members.add ("\"peqFilters\": [" + filters.joinIntoString (", ") + "]");
        }

        return "{" + members.joinIntoString (", ") + "}";
    }

    /** A document with configuration ids 1, 2, ... for the rates in order, each holding the channels. */
    inline juce::String soundIdDocument (const juce::String& name, const std::vector<SoundIdChannel>& channels,
                                         const std::vector<int>& rates = { 44100, 48000, 88200, 96000 })
    {
        juce::StringArray configs, channelConfigs, channelTexts;

        for (const auto& c : channels)
            channelTexts.add (channelJson (c));

        for (size_t i = 0; i < rates.size(); ++i)
        {
            const auto id = juce::String ((int) i + 1);
            configs.add ("{\"id\": " + id + ", \"sample_rate\": " + juce::String (rates[i]) + "}");
            channelConfigs.add ("{\"profile_id\": " + id + ", \"channels\": [" + channelTexts.joinIntoString (", ") + "]}");
        }

        return "{\"name\": " + juce::JSON::toString (name) + ", \"profile_configs\": [" + configs.joinIntoString (", ")
               + "], \"channel_config\": [" + channelConfigs.joinIntoString (", ") + "]}";
    }

    /** A stable peaking section (b0, b1, b2, a0, a1, a2) of a small gain, distinct for each seed. */
    inline std::vector<double> soundIdSection (int seed)
    {
        const auto g = 0.02 * (seed % 7 - 3);
        const auto a1 = -1.8 + 0.01 * (seed % 5);
        return { 1.0 + g, a1, 0.81 + 0.5 * g, 1.0, a1, 0.81 };
    }

    /** Every channel name SoundID Reference knows, each with a level, a delay and `sections` sections. */
    inline std::vector<SoundIdChannel> allSoundIdChannels (int sections)
    {
        static const char* names[] { "MASTER", "L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LW",
                                     "RW", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR", "LEFT", "RIGHT", "SUB" };
        std::vector<SoundIdChannel> channels;

        for (int i = 0; i < 20; ++i)
        {
            SoundIdChannel c { names[i], -0.5 * (i % 4), 0.25 * i, {}, {} };

            for (int s = 0; s < sections; ++s)
                c.sections.push_back (soundIdSection (i * 31 + s));

            channels.push_back (std::move (c));
        }

        return channels;
    }
}

/*
 * Turns a SoundID JSON document into a Sonarworks::Profile and decides whether that profile can be
 * imported. Reading is lenient: a missing or odd member becomes a default, an empty optional, -1
 * or NaN, and the refusals are left to validateSoundIdProfile. The profile configurations have to
 * be read before the channel configurations, because they map a profile id to the sample rate the
 * channels are filed under. Sections stay in the profile as the raw numbers of the document;
 * validation runs each through normaliseSoundIdSection but keeps only the verdict.
 */
#include "device_server/soundid/SoundIdProfileReader.h"

#include "shared/model/json/BoundedJsonReader.h"
#include "shared/network/messages/ReceivedText.h"

#include <cmath>
#include <limits>

namespace
{
    // Stricter than a plain conversion to double: a text such as "0.5" or a boolean does not
    // count.
    bool isNumber (const juce::var& v)
    {
        return v.isInt() || v.isInt64() || v.isDouble();
    }

    /** An integer member, or the fallback when it is missing; a number outside int's range is clamped
        (a plain cast of such a double is undefined).
    */
    int readInteger (const juce::var& object, const char* member, int fallback)
    {
        const auto& v = object[member];

        if (v.isVoid() || v.isUndefined())
            return fallback;

        if (v.isInt())
            return (int) v;

        const auto d = v.isInt64() ? (double) (juce::int64) v : (double) v;

        // A NaN would pass through jlimit, whose comparisons with it are all false, and reach the
        // cast. The cast cuts fractions, so 44100.9 gives 44100.
        if (! std::isfinite (d))
            return fallback;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }

    /** A number member as the framework converts it (a text gives the number it holds, or 0); nothing
        when it is missing or does not convert to a finite number.
    */
    std::optional<double> readOptionalDouble (const juce::var& object, const char* member)
    {
        const auto& v = object[member];

        if (v.isVoid() || v.isUndefined())
            return std::nullopt;

        const auto d = (double) v;
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    double readDouble (const juce::var& object, const char* member)
    {
        return readOptionalDouble (object, member).value_or (0.0);
    }

    /** Elements that are not numbers read as NaN, which the validation refuses. */
    std::vector<double> readSection (const juce::var& section)
    {
        std::vector<double> numbers;

        // A section that is not an array gives an empty vector instead of being skipped, so its
        // size makes validation refuse the profile.
        if (const auto* elements = section.getArray())
            for (const auto& element : *elements)
                numbers.push_back (isNumber (element) ? (double) element : std::numeric_limits<double>::quiet_NaN());

        return numbers;
    }

    std::vector<Sonarworks::PeqFilter> readFilters (const juce::var& filters)
    {
        std::vector<Sonarworks::PeqFilter> result;

        if (const auto* elements = filters.getArray())
            for (const auto& filter : *elements)
            {
                // SoundID Reference writes a filter it means with a whole frequency or with a fractional
                // gain or Q; the others are placeholders.
                const auto& frequency = filter["frequency"];

                // A frequency of 1000 is enough by itself; 1000.5 counts only with, say, a gain of
                // -2.5 or a Q of 0.7. An element that is not an object has none of these members
                // and is passed over.
                if (frequency.isInt() || frequency.isInt64() || filter["gain"].isDouble() || filter["qFactor"].isDouble())
                    result.push_back ({ readDouble (filter, "frequency"), readDouble (filter, "gain"), readDouble (filter, "qFactor") });
            }

        return result;
    }

    Sonarworks::ChannelRecord readChannel (const juce::var& channel)
    {
        Sonarworks::ChannelRecord record;
        // Level and delay stay optional so that one left out differs from a 0; the filter values,
        // read with readDouble, make no such difference.
        record.balanceGain = readOptionalDouble (channel, "balance_gain");
        record.delay = readOptionalDouble (channel, "delay");

        const auto& type = channel["type"];
        // A missing type takes a name the table does not hold, so it ends as -1 like an unknown
        // one.
        record.type = findSoundIdChannelType (type.isVoid() ? juce::String ("INVALID") : type.toString());

        if (const auto* sections = channel["coefs"].getArray())
            for (const auto& section : *sections)
                record.sections.push_back (readSection (section));

        record.filters = readFilters (channel["peqFilters"]);
        return record;
    }
}

const std::array<std::pair<const char*, int>, 20>& soundIdChannelTypes()
{
    static const std::array<std::pair<const char*, int>, 20> table {{
        { "MASTER", 0 }, { "L", 1 }, { "LEFT", 1 }, { "R", 2 }, { "RIGHT", 2 }, { "C", 3 }, { "LFE", 4 }, { "SUB", 4 },
        { "LS", 5 }, { "RS", 6 }, { "LRS", 7 }, { "RRS", 8 }, { "LW", 9 }, { "RW", 10 }, { "LTF", 11 }, { "RTF", 12 },
        { "LTM", 13 }, { "RTM", 14 }, { "LTR", 15 }, { "RTR", 16 }
    }};

    return table;
}

int findSoundIdChannelType (const juce::String& name)
{
    // The table's names must be upper case to be found: " lfe " becomes "LFE" and gives 4.
    const auto wanted = name.trim().toUpperCase();

    for (const auto& [channelName, type] : soundIdChannelTypes())
        if (wanted == channelName)
            return type;

    return -1;
}

const std::array<std::pair<const char*, int>, 4>& requiredSampleRateConfigs()
{
    static const std::array<std::pair<const char*, int>, 4> table {{
        { "coef44_1", 44100 }, { "coef48", 48000 }, { "coef88_2", 88200 }, { "coef96", 96000 }
    }};

    return table;
}

std::unique_ptr<Sonarworks::Profile> parseSoundIdProfile (const juce::String& text)
{
    auto profile = std::make_unique<Sonarworks::Profile>();
    juce::var document;

    // Measured before parsing, so an oversized text never reaches the JSON reader; document then
    // stays void and the lookups below find nothing.
    if (text.getNumBytesAsUTF8() > (size_t) maxSoundIdDocumentBytes)
    {
        juce::Logger::writeToLog ("SoundID profile not read: larger than " + juce::String (maxSoundIdDocumentBytes) + " bytes");
    }
    else
    {
        juce::String error;
        document = shared::parseBoundedJson (text, error);

        if (error.isNotEmpty())
            juce::Logger::writeToLog ("SoundID profile not read: " + error);
    }

    // Tells only that a document was read, not that it has the expected members; channels and
    // rates are checked in validateSoundIdProfile.
    profile->parsed = ! document.isVoid();

    if (const auto& name = document["name"]; ! name.isVoid())
        profile->name = maronel::network::cleanPeerName (name.toString());

    if (const auto* configs = document["profile_configs"].getArray())
        for (const auto& config : *configs)
        {
            const auto id = readInteger (config, "id", -1);
            const auto rate = readInteger (config, "sample_rate", -1);

            if (id != 0 && rate != 0)
                profile->configurations.emplace (id, rate);   // a repeated id keeps its first rate
        }

    if (const auto* channelConfigs = document["channel_config"].getArray())
    {
        // Entries are only replaced when the document brings a channel_config array.
        profile->channelsByRate.clear();

        for (const auto& channelConfig : *channelConfigs)
        {
            const auto found = profile->configurations.find (readInteger (channelConfig, "profile_id", -1));
            // With a configuration of id 7 and rate 48000, channels naming profile_id 7 are filed
            // under 48000; an id that was not found files them under -1. Entries that resolve to
            // the same rate append to one list.
            const auto rate = found != profile->configurations.end() ? found->second : -1;
            auto& channels = profile->channelsByRate[rate];

            if (const auto* entries = channelConfig["channels"].getArray())
            {
                // Set anew by each entry rather than summed: four rates with 8 channels each give
                // 8, not 32.
                profile->channelCount = entries->size();

                for (const auto& entry : *entries)
                    channels.push_back (readChannel (entry));
            }
        }
    }

    return profile;
}

std::optional<shared::BiquadCoefficients> normaliseSoundIdSection (const std::vector<double>& section)
{
    if (section.size() != 5 && section.size() != 6)
        return std::nullopt;

    for (const auto n : section)
        if (! std::isfinite (n))
            return std::nullopt;

    // The six-number form has a0 at index 3, which moves a1 and a2 to 4 and 5. For example 2, 0,
    // 0, 2, -1, 0.5 becomes b0 = 1, a1 = -0.5, a2 = 0.25.
    const bool withA0 = section.size() == 6;
    const auto a0 = withA0 ? section[3] : 1.0;

    if (a0 == 0.0)
        return std::nullopt;

    const shared::BiquadCoefficients c { section[0] / a0, section[1] / a0, section[2] / a0,
                                         section[withA0 ? 4 : 3] / a0, section[withA0 ? 5 : 4] / a0 };

    // Finite input can still overflow here, as 1e300 divided by an a0 of 1e-10 does.
    for (const auto n : { c.b0, c.b1, c.b2, c.a1, c.a2 })
        if (! std::isfinite (n))
            return std::nullopt;

    // Poles on the unit circle are refused too, since both comparisons are strict. With a1 = -1.9,
    // an a2 of 0.95 passes (1.9 < 1.95) and one of 0.85 does not (1.9 > 1.85).
    if (! (std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2))
        return std::nullopt;

    return c;
}

bool validateSoundIdProfile (const Sonarworks::Profile& profile)
{
    if (! profile.isParsed())
    {
        juce::Logger::writeToLog ("Profile parsing error");
        return false;
    }

    if (profile.getChannelCount() == 0)
    {
        juce::Logger::writeToLog ("No channels configurations present.");
        return false;
    }

    for (const auto& [parameterName, rate] : requiredSampleRateConfigs())
    {
        if (! profile.hasConfigurationForSampleRate (rate))
        {
            juce::Logger::writeToLog ("Required configuration for sample rate is missing: " + juce::String (rate));
            return false;
        }
    }

    // Covers every rate group in the profile, not just the four required ones, so one bad section
    // anywhere refuses the whole profile. A channel without sections passes.
    for (const auto& [rate, channels] : profile.getChannelsByRate())
    {
        for (const auto& channel : channels)
        {
            const auto where = "channel type " + juce::String (channel.type) + " at " + juce::String (rate) + " Hz";

            for (size_t i = 0; i < channel.sections.size(); ++i)
            {
                // The normalised coefficients are dropped here; code that writes sections has to
                // normalise them again.
                if (! normaliseSoundIdSection (channel.sections[i]).has_value())
                {
                    juce::Logger::writeToLog ("Unusable filter section " + juce::String ((int) i) + " in " + where
                                              + ": not 5 or 6 finite numbers, a0 of 0 or not stable");
                    return false;
                }
            }
        }
    }

    return true;
}

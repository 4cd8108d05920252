// Feeds arbitrary bytes to the SoundID profile reader and its validation. Beyond not crashing and staying
// within the fuzzer's memory limits: a profile that validates has channels for every required rate, and
// every one of its sections normalises to five finite numbers whose poles lie inside the unit circle.

#include "device_server/soundid/SoundIdProfileReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    void check (bool holds)
    {
        if (! holds)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto profile = parseSoundIdProfile (text);
    check (profile != nullptr);
    check (profile->getName().length() <= 64);

    if (validateSoundIdProfile (*profile))
    {
        for (const auto& [name, rate] : requiredSampleRateConfigs())
            check (profile->hasConfigurationForSampleRate (rate));

        for (const auto& [rate, channels] : profile->getChannelsByRate())
            for (const auto& channel : channels)
                for (const auto& section : channel.sections)
                {
                    const auto c = normaliseSoundIdSection (section);
                    check (c.has_value());

                    for (const auto n : { c->b0, c->b1, c->b2, c->a1, c->a2 })
                        check (std::isfinite (n));

                    check (std::abs (c->a2) < 1.0 && std::abs (c->a1) < 1.0 + c->a2);
                }
    }

    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}

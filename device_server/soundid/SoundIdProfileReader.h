#pragma once

#include "device_server/soundid/SonarworksProfile.h"
#include "shared/model/filters/BiquadCalculator.h"

#include <array>
#include <optional>
#include <utility>

/** The channel names of SoundID Reference's documents and their types; the device's speaker outputs
    1-16 have the output ids of the same numbers. MASTER is 0.
*/
const std::array<std::pair<const char*, int>, 20>& soundIdChannelTypes();

/** The type of a channel name after trimming and upper-casing, or -1. */
int findSoundIdChannelType (const juce::String& name);

/** The device's coefficient parameters and the sample rate each holds, in the order they are read and
    written: "coef44_1" 44100, "coef48" 48000, "coef88_2" 88200, "coef96" 96000.
*/
const std::array<std::pair<const char*, int>, 4>& requiredSampleRateConfigs();

/** Larger documents are not read: well above any profile SoundID Reference writes (a 20-channel one is
    under 100 KB) and above the largest message its listener takes.
*/
constexpr int maxSoundIdDocumentBytes = 2 * 1024 * 1024;

/** Reads a SoundID Reference document (JSON) into a profile through the bounded JSON reader; never
    fails: what cannot be read keeps its default, and text that is not JSON, nested too deep or larger
    than maxSoundIdDocumentBytes gives a profile that is not parsed. The name is cleaned as every peer's
    text is.
*/
std::unique_ptr<Sonarworks::Profile> parseSoundIdProfile (const juce::String& text);

/** Whether the profile can be imported: parsed, with channels, with channels for each of the four
    rates, and every section usable (normaliseSoundIdSection). Logs why it is refused.
*/
bool validateSoundIdProfile (const Sonarworks::Profile& profile);

/** A section as the device takes it, b0, b1, b2, a1, a2 divided by a0, from b0, b1, b2, a0, a1, a2
    or from b0, b1, b2, a1, a2 (a0 = 1). Nothing unless it has 5 or 6 numbers, all finite before and
    after the division, a0 is not 0 and the poles lie inside the unit circle (|a2| < 1, |a1| < 1 + a2):
    anything else would not reach the DSP as the document meant it, or would make it ring for ever.
*/
std::optional<shared::BiquadCoefficients> normaliseSoundIdSection (const std::vector<double>& section);

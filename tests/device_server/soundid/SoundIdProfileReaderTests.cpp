/*
 * Checks how SoundID profile text is turned into a profile and which profiles are then accepted.
 * Reading and judging are two steps: parseSoundIdProfile gives back an object even for text it
 * can't read, and validateSoundIdProfile then returns a verdict and logs the reason for a refusal.
 * A table of documents goes through both steps, with the profile inspected between them. Other
 * tests feed unusable filter sections through the same path, or call the section normalising and
 * the channel name lookup directly.
 */
#include "device_server/soundid/SoundIdProfileReader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/soundid/SoundIdDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using tavra::test::SoundIdChannel;
using tavra::test::soundIdDocument;
using tavra::test::soundIdSection;

namespace
{
    using Profile = Sonarworks::Profile;

    // Six numbers in the order b0, b1, b2, a0, a1, a2: this section passes the signal unchanged,
    // so it is usable wherever a case is not about filters.
    const std::vector<double> flat { 1, 0, 0, 1, 0, 0 };

    /** What a document yields: checked on the profile, and the validation's verdict with its one log line. */
    struct DocumentCase
    {
        const char* what;
        juce::String text;
        // May be nullptr where only the verdict matters; the test looks before calling it, since
        // calling an empty std::function throws.
        std::function<void (const Profile&)> check;
        bool valid;
        juce::String refusal;   // the line validation logs, or empty
    };

    juce::String twoChannels (const juce::String& left = "L", const juce::String& extraLeftMembers = {})
    {
        auto text = soundIdDocument ("Studio", { SoundIdChannel { left, 1.5, 2.25, { flat }, {} },
                                                 SoundIdChannel { "R", -0.5, 0.0, { flat }, {} } });
        // The extra members go in by text replacement, right after the type. This needs the type
        // written with exactly this spacing; otherwise nothing matches and the text comes back
        // unchanged. Each match is replaced, so the channel gets the members wherever it appears.
        return extraLeftMembers.isEmpty() ? text : text.replace ("{\"type\": \"" + left + "\"", "{\"type\": \"" + left + "\", " + extraLeftMembers);
    }

    juce::String withChannel (const SoundIdChannel& channel)
    {
        return soundIdDocument ("One", { channel });
    }

    juce::String nested (int depth)
    {
        // A depth of 2 gives [[]]: the brackets balance, so the text is well-formed JSON and only
        // its depth can be the reason for a refusal.
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    }

    std::vector<DocumentCase> documentCases()
    {
        return {
            { "text that is not JSON", "name: studio", [] (const Profile& p)
              {
                  EXPECT_FALSE (p.isParsed());
                  EXPECT_EQ (p.getName(), "N/A");
              }, false, "Profile parsing error" },

            { "a two-channel profile", twoChannels(), [] (const Profile& p)
              {
                  EXPECT_TRUE (p.isParsed());
                  EXPECT_EQ (p.getName(), "Studio");
                  EXPECT_EQ (p.getChannelCount(), 2);
                  EXPECT_EQ (p.getBalanceGain (1, 48000), 1.5);
                  EXPECT_EQ (p.getDelay (1, 96000), 2.25);
                  EXPECT_EQ (p.getBalanceGain (2, 44100), -0.5);
                  // The coefficients come back as written, six numbers including a0; dividing by
                  // a0 is what normaliseSoundIdSection does.
                  EXPECT_EQ (p.getCoefficients (2, 88200), std::vector<std::vector<double>> { flat });
                  EXPECT_EQ (p.findChannel (3, 44100), nullptr);
                  EXPECT_FALSE (p.getBalanceGain (3, 44100).has_value());
              }, true, {} },

            { "a twenty-channel profile", soundIdDocument ("All", tavra::test::allSoundIdChannels (10)), [] (const Profile& p)
              {
                  EXPECT_EQ (p.getChannelCount(), 20);
                  EXPECT_EQ (p.getChannelsByRate().at (48000).size(), 20u);
                  // Channels are stored in the order of the document, not by type: index 17 holds
                  // type 1 and index 19 type 4.
                  EXPECT_EQ (p.getChannelsByRate().at (48000)[0].type, 0);       // MASTER
                  EXPECT_EQ (p.getChannelsByRate().at (48000)[17].type, 1);      // LEFT
                  EXPECT_EQ (p.getChannelsByRate().at (48000)[19].type, 4);      // SUB
                  EXPECT_EQ (p.getCoefficients (16, 96000).size(), 10u);
              }, true, {} },

            { "absent name, level, delay, type and sections", R"({"profile_configs": [{"id": 1, "sample_rate": 44100}],
                 "channel_config": [{"profile_id": 1, "channels": [{}]}]})", [] (const Profile& p)
              {
                  // With only 44100 present three rates are missing, yet the expected line names
                  // just 48000, the first of them.
                  EXPECT_EQ (p.getName(), "N/A");
                  ASSERT_EQ (p.getChannelsByRate().at (44100).size(), 1u);
                  const auto& c = p.getChannelsByRate().at (44100)[0];
                  EXPECT_FALSE (c.balanceGain.has_value());   // left as the device has it, not -1
                  EXPECT_FALSE (c.delay.has_value());
                  EXPECT_EQ (c.type, -1);
                  EXPECT_TRUE (c.sections.empty());
                  EXPECT_TRUE (c.filters.empty());
              }, false, "Required configuration for sample rate is missing: 48000" },

            { "channel names trimmed and upper-cased", soundIdDocument ("Names", { SoundIdChannel { " left ", {}, {}, {}, {} },
                                                                                   SoundIdChannel { "Rtr", {}, {}, {}, {} },
                                                                                   SoundIdChannel { "FL", {}, {}, {}, {} } }),
              [] (const Profile& p)
              {
                  const auto& channels = p.getChannelsByRate().at (44100);
                  EXPECT_EQ (channels[0].type, 1);
                  EXPECT_EQ (channels[1].type, 16);
                  // An unknown name becomes type -1 and does not make the profile invalid.
                  EXPECT_EQ (channels[2].type, -1);
              }, true, {} },

            { "a channel configuration without its configuration", R"({"profile_configs": [{"id": 1, "sample_rate": 44100}],
                 "channel_config": [{"profile_id": 9, "channels": [{"type": "L"}]}]})", [] (const Profile& p)
              {
                  // The channels refer to profile 9, which has no configuration and so no rate;
                  // they are kept under the key -1. 44100 then has a configuration but no
                  // channels, and that is not enough for hasConfigurationForSampleRate.
                  EXPECT_EQ (p.getChannelsByRate().count (-1), 1u);
                  EXPECT_FALSE (p.hasConfigurationForSampleRate (44100));
              }, false, "Required configuration for sample rate is missing: 44100" },

            { "a repeated configuration id keeps its first rate", R"({"profile_configs": [{"id": 1, "sample_rate": 48000}, {"id": 1, "sample_rate": 44100}],
                 "channel_config": [{"profile_id": 1, "channels": [{"type": "L"}]}]})", [] (const Profile& p)
              {
                  // The second entry for id 1 is ignored, so the channels belong to 48000 and
                  // 44100 is the missing rate.
                  EXPECT_EQ (p.getConfigurations().at (1), 48000);
                  EXPECT_TRUE (p.hasConfigurationForSampleRate (48000));
              }, false, "Required configuration for sample rate is missing: 44100" },

            { "configurations in any order", soundIdDocument ("Order", { SoundIdChannel { "C", 1.0, {}, {}, {} } }, { 96000, 44100, 88200, 48000 }),
              [] (const Profile& p) { EXPECT_EQ (p.getConfigurations().at (1), 96000); }, true, {} },

            { "a missing rate", soundIdDocument ("Three", { SoundIdChannel { "C", {}, {}, {}, {} } }, { 44100, 48000, 96000 }),
              nullptr, false, "Required configuration for sample rate is missing: 88200" },

            { "the last channel configuration empty", soundIdDocument ("Empty", { SoundIdChannel { "C", {}, {}, {}, {} } })
                                                          .dropLastCharacters (2) + ", {\"profile_id\": 1, \"channels\": []}]}",
              [] (const Profile& p) { EXPECT_EQ (p.getChannelCount(), 0); }, false, "No channels configurations present." },

            { "no channel configurations", R"({"name": "x", "profile_configs": []})", nullptr, false, "No channels configurations present." },

            { "a top-level array", "[1, 2, 3]", [] (const Profile& p) { EXPECT_TRUE (p.isParsed()); }, false, "No channels configurations present." },

            { "a PEQ filter kept or skipped by its number kinds", withChannel ({ "L", {}, {}, {}, {
                  R"({"frequency": 1000.5, "gain": 3, "qFactor": 1})",      // skipped
                  R"({"frequency": 1000, "gain": 3, "qFactor": 1})",        // whole frequency
                  R"({"frequency": 2000.5, "gain": 3.5, "qFactor": 1})",    // fractional gain
                  R"({"frequency": 3000.5, "gain": 3, "qFactor": 0.7})",    // fractional Q
                  R"({"frequency": 4000})",                                 // absent values read 0
                  R"({"gain": 2, "qFactor": 4})" } }),                      // skipped
              [] (const Profile& p)
              {
                  // Six filters go in and four come out. A filter stays when its frequency is
                  // written as a whole number or when its gain or Q has a fraction: 1000.5 with
                  // gain 3 and Q 1 goes, 2000.5 with gain 3.5 stays. The last one goes too, having
                  // no frequency and only whole values.
                  const auto filters = p.getPeqFilters (1);
                  ASSERT_EQ (filters.size(), 4u);
                  EXPECT_EQ (filters[0].frequency, 1000.0);
                  EXPECT_EQ (filters[1].gain, 3.5);
                  EXPECT_EQ (filters[2].qFactor, 0.7);
                  EXPECT_EQ (filters[3].frequency, 4000.0);
                  EXPECT_EQ (filters[3].gain, 0.0);
                  EXPECT_TRUE (p.getPeqFilters (2).empty());
              }, true, {} },

            { "a number out of the double range", twoChannels ("L", "\"delay\": 1e999"),
              [] (const Profile& p) { EXPECT_FALSE (p.isParsed()); }, false, "Profile parsing error" },

            { "members of the wrong type", R"({"profile_configs": [{"id": 1, "sample_rate": "44100"}, {"id": 1e300, "sample_rate": 48000}],
                 "channel_config": [{"profile_id": 1, "channels": [{"type": "L", "balance_gain": "2.5", "delay": {}, "coefs": 7, "peqFilters": {}}]},
                                    {"profile_id": 2147483647, "channels": {}}]})",
              [] (const Profile& p)
              {
                  EXPECT_EQ (p.getConfigurations().at (1), 44100);                               // a text holding a number
                  EXPECT_EQ (p.getConfigurations().at (std::numeric_limits<int>::max()), 48000);  // clamped, not undefined
                  EXPECT_EQ (p.getBalanceGain (1, 44100), 2.5);
                  EXPECT_EQ (p.getDelay (1, 44100), 0.0);                                         // the framework's 0
                  EXPECT_TRUE (p.getCoefficients (1, 44100).empty());
                  EXPECT_TRUE (p.getPeqFilters (1).empty());
                  // An object where the channel array belongs is passed over, and the count stays
                  // at the one channel read before. An empty array in last place, as in a case
                  // above, brings the count to 0 instead.
                  EXPECT_EQ (p.getChannelCount(), 1);
                  EXPECT_FALSE (p.hasConfigurationForSampleRate (48000));
              }, false, "Required configuration for sample rate is missing: 48000" },

            { "text of 10 MB", twoChannels().replace ("\"Studio\"", "\"" + juce::String::repeatedString ("x", 10 * 1024 * 1024) + "\""),
              [] (const Profile& p) { EXPECT_FALSE (p.isParsed()); }, false, "Profile parsing error" },

            { "deep nesting", "{\"name\": \"deep\", \"channel_config\": " + nested (200) + "}",
              [] (const Profile& p) { EXPECT_FALSE (p.isParsed()); }, false, "Profile parsing error" },

            { "a name with control characters", twoChannels().replace ("\"Studio\"", "\"Room\\u0007 \\n B" + juce::String::repeatedString ("y", 300) + "\""),
              [] (const Profile& p)
              {
                  // After JSON decoding the name is Room, a bell character, a space, a line feed,
                  // a space and B. The whole run between the words shrinks to one space.
                  EXPECT_TRUE (p.getName().startsWith ("Room B"));
                  // Even with that run reduced the name would have 306 characters (6 and 300), so
                  // it has to be cut.
                  EXPECT_LE (p.getName().length(), 64);
              }, true, {} },
        };
    }
}

TEST (SoundIdProfileReader, ReadsEachDocumentIntoTheProfileAndTheValidationItsVerdict)
{
    for (const auto& c : documentCases())
    {
        SCOPED_TRACE (c.what);
        const auto profile = parseSoundIdProfile (c.text);
        // Holds for unreadable text too. A null here ends the whole test, as the lines below
        // dereference the profile.
        ASSERT_NE (profile, nullptr);

        if (c.check != nullptr)
            c.check (*profile);

        // The capture starts after the parsing: even the line about a parsing error is expected
        // from the validation, which finds the profile marked as not parsed.
        tavra::test::LogCapture log;
        EXPECT_EQ (validateSoundIdProfile (*profile), c.valid);

        if (c.refusal.isNotEmpty())
        {
            EXPECT_TRUE (log.contains (c.refusal)) << log.getLines().joinIntoString ("\n");
        }
    }
}

TEST (SoundIdProfileReader, RefusesAProfileWithAnyUnusableSection)
{
    const double notANumber = 12345.5;   // written as text below
    // With a0 = 1 the poles solve z*z + a1*z + a2 = 0. For a1 = 0 and a2 = 1 they are i and -i,
    // exactly on the circle; for -2.5 and 0.9 they are about 2.06 and 0.44, so one lies outside.
    const struct { const char* what; std::vector<double> section; } unusable[] {
        { "three numbers", { 1, 0, 0 } },
        { "four numbers", { 1, 0, 0, 1 } },
        { "seven numbers", { 1, 0, 0, 1, 0, 0, 0 } },
        { "no numbers", {} },
        { "a0 of zero", { 1, 0, 0, 0, 0.1, 0.1 } },
        { "a pole on the unit circle", { 1, 0, 0, 1, 0, 1 } },
        { "a pole outside the unit circle", { 1, 0, 0, 1, -2.5, 0.9 } },
        { "an element that is not a number", { 1, notANumber, 0, 1, 0, 0 } },
    };

    for (const auto& c : unusable)
    {
        SCOPED_TRACE (c.what);
        // The usable section comes first and the left channel is usable as a whole, so the fault
        // sits at index 1 of type 2, the numbers expected in the log line.
        auto channel = SoundIdChannel { "R", 1.0, 1.0, { flat, c.section }, {} };
        auto text = soundIdDocument ("Bad", { SoundIdChannel { "L", {}, {}, { flat }, {} }, channel });

        // A vector of doubles can't hold a text, so the marker goes into the document as a number
        // and is swapped for the string "x" here. The other sections don't contain it and stay as
        // they are.
        text = text.replace ("12345.5", "\"x\"");

        const auto profile = parseSoundIdProfile (text);
        ASSERT_TRUE (profile->isParsed()) << text;

        tavra::test::LogCapture log;
        EXPECT_FALSE (validateSoundIdProfile (*profile));
        EXPECT_EQ (log.countStartingWith ("Unusable filter section 1 in channel type 2 at 44100 Hz"), 1)
            << log.getLines().joinIntoString ("\n");
    }
}

TEST (SoundIdProfileReader, NormalisesSectionsByA0AndRefusesWhatTheDspCannotRun)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // Six numbers are divided by a0, the fourth; five have no a0 and are taken as they are;
    // nullopt means refused. The signs of a1 and a2 are kept. 1e308 / 1e-300 would be 1e608,
    // beyond the double range, and becomes infinite. A stable section needs |a2| < 1 and |a1| < 1
    // + a2: with a2 = 0.5 the limit is 1.5, so 1.5 is refused and 1.49 passes.
    const struct { const char* what; std::vector<double> section; std::optional<shared::BiquadCoefficients> expected; } cases[] {
        { "six numbers with a0 = 1", { 0.5, 0.25, 0.125, 1, -0.5, 0.25 }, shared::BiquadCoefficients { 0.5, 0.25, 0.125, -0.5, 0.25 } },
        { "six numbers divided by a0", { 1, 0.5, 0.25, 2, -1, 0.5 }, shared::BiquadCoefficients { 0.5, 0.25, 0.125, -0.5, 0.25 } },
        { "five numbers without a0", { 1, 0.5, 0.25, -1, 0.5 }, shared::BiquadCoefficients { 1, 0.5, 0.25, -1, 0.5 } },
        { "a negative a0", { 1, 0, 0, -1, 0, 0 }, shared::BiquadCoefficients { -1, -0, -0, -0, -0 } },
        { "a0 of zero", { 1, 0, 0, 0, 0, 0 }, std::nullopt },
        { "an infinity", { inf, 0, 0, 1, 0, 0 }, std::nullopt },
        { "an overflow in the division", { 1e308, 0, 0, 1e-300, 0, 0 }, std::nullopt },
        { "|a2| = 1", { 1, 0, 0, 1, 0, -1 }, std::nullopt },
        { "|a1| = 1 + a2", { 1, 0, 0, 1, 1.5, 0.5 }, std::nullopt },
        { "just inside the triangle", { 1, 0, 0, 1, 1.49, 0.5 }, shared::BiquadCoefficients { 1, 0, 0, 1.49, 0.5 } },
        { "three numbers", { 1, 0, 0 }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Exact comparison works because the expected sections are divided by 1, 2 or -1, which
        // adds no rounding error here.
        EXPECT_EQ (normaliseSoundIdSection (c.section), c.expected);
    }
}

TEST (SoundIdProfileReader, KnowsEveryChannelNameOfSoundIdReference)
{
    EXPECT_EQ (soundIdChannelTypes().size(), 20u);

    for (int type = 1; type <= 16; ++type)
    {
        int names = 0;

        for (const auto& [name, t] : soundIdChannelTypes())
            names += t == type ? 1 : 0;

        // At least one and not exactly one, because names can share a type: L and LEFT both give
        // 1.
        EXPECT_GE (names, 1) << type;
    }

    EXPECT_EQ (findSoundIdChannelType ("master"), 0);
    EXPECT_EQ (findSoundIdChannelType ("\tsub\n"), 4);
    // A name outside the table gives -1, the same value as a channel without a type.
    EXPECT_EQ (findSoundIdChannelType ("INVALID"), -1);
}

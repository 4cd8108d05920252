/*
 * Checks which source supplies the profile file key and how its hex text is parsed. The fixture
 * points XDG_CONFIG_HOME at a temporary folder and gives the environment key no value, so settings
 * of the machine running the tests cannot take part. The sources are consulted again on each
 * getProfileFileKey call, which lets a test change them between two calls.
 */
#include "shared/model/profiles/ProfileFileKey.h"

#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace shared;
using tavra::test::LogLines;
using tavra::test::ScopedEnvironmentVariable;

namespace
{
    class ProfileFileKeyTest : public ::testing::Test
    {
    protected:
        // Declared first because configHome takes its path from it.
        tavra::test::TemporaryFolder folder;
        ScopedEnvironmentVariable configHome { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() };
        ScopedEnvironmentVariable noEnvironmentKey { "TAVRA_PROFILE_FILE_KEY", {} };

        // The last argument is the group size: 0 writes 64 digits in a row, while 1 in fileHex
        // puts a space between the bytes, so both spellings are covered.
        const juce::String environmentHex = juce::String::toHexString (tavra::test::makeRandomKey().getData(), 32, 0);
        const juce::String fileHex = juce::String::toHexString (tavra::test::makeRandomKey().getData(), 32, 1);
    };
}

TEST_F (ProfileFileKeyTest, WithoutASettingTheBuiltInKeyIsUsed)
{
    const auto key = getProfileFileKey();
    EXPECT_EQ (key.getSize(), profileFileKeySize);
    EXPECT_EQ (getProfileFileKey(), key);
}

TEST_F (ProfileFileKeyTest, TheEnvironmentComesBeforeTheSettingsFileWhichComesBeforeTheBuiltInKey)
{
    const auto builtIn = getProfileFileKey();

    ASSERT_EQ (getProfileFileKeySettingsFile(), folder.getChildFile ("Maronel/Tavra/profile-file-key"));
    ASSERT_TRUE (getProfileFileKeySettingsFile().create().wasOk());
    ASSERT_TRUE (getProfileFileKeySettingsFile().replaceWithText (fileHex + "\n"));
    EXPECT_EQ (getProfileFileKey(), parseProfileFileKey (fileHex));
    EXPECT_NE (getProfileFileKey(), builtIn);

    // The settings file is still in place, so this shows precedence and not just a fallback.
    ScopedEnvironmentVariable environmentKey ("TAVRA_PROFILE_FILE_KEY", environmentHex);
    EXPECT_EQ (getProfileFileKey(), parseProfileFileKey (environmentHex));
}

TEST_F (ProfileFileKeyTest, AMalformedSettingIsIgnoredWithALogLineThatDoesNotShowIt)
{
    const auto builtIn = getProfileFileKey();
    // Two digits fewer make 31 bytes. With no settings file present, the lookup ends at the
    // built-in key.
    const auto tooShort = environmentHex.dropLastCharacters (2);
    ScopedEnvironmentVariable environmentKey ("TAVRA_PROFILE_FILE_KEY", tooShort);
    LogLines log;

    EXPECT_EQ (getProfileFileKey(), builtIn);
    EXPECT_TRUE (log.contains ("TAVRA_PROFILE_FILE_KEY ignored"));
    // Looks for the first 16 digits only, so that a shortened copy in the log would be found too.
    EXPECT_FALSE (log.contains (tooShort.substring (0, 16)));
}

TEST (ProfileFileKeyParsing, AcceptsExactly64HexDigitsWithSpacesBetween)
{
    const juce::String hex ("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ (parseProfileFileKey (hex).getSize(), 32u);
    EXPECT_EQ (parseProfileFileKey ("00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff\n00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"),
               parseProfileFileKey (hex));

    // Cases are no text, 63 digits, 65 digits, and two texts of the right length that contain a
    // character that is no hex digit.
    for (const auto& bad : { juce::String(), hex.dropLastCharacters (1), hex + "0", hex.replace ("ff", "fg"), hex.replace ("00", "0x") })
        EXPECT_TRUE (parseProfileFileKey (bad).isEmpty()) << bad;
}

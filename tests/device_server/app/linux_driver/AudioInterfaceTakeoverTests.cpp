/*
 * Tests how it is decided whether to take a device's audio interface: from a setting in the
 * environment, from choices remembered in a file, or by asking the user. Keys made from a device's
 * ids and serial number link a device to its line in that file. The tests set the environment
 * variable themselves, so the machine's own value has no say.
 */
#include "device_server/models/AudioInterfaceTakeover.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

using Policy = AudioInterfaceTakeover::Policy;
using tavra::test::ScopedEnvironmentVariable;

TEST (AudioInterfaceTakeoverSetting, NamesAPolicyAndAsksForAnythingElse)
{
    // Case and surrounding white space do not matter, so " Always\n" is read as always. Unknown
    // words and an empty text fall back to asking.
    const struct { const char* text; Policy policy; } cases[] {
        { "ask", Policy::ask }, { "always", Policy::always }, { "never", Policy::never }, { " Always\n", Policy::always },
        { "NEVER", Policy::never }, { "", Policy::ask }, { "yes", Policy::ask }, { "1", Policy::ask },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AudioInterfaceTakeover::policyFrom (c.text), c.policy) << "\"" << c.text << "\"";
}

TEST (AudioInterfaceTakeoverKey, IsTheIdsAndSerialNumberElseTheUid)
{
    // The ids are written as four upper-case hex digits with leading zeros, so 0x000E becomes
    // "000E". Without a serial number the uid is the whole key.
    EXPECT_EQ (AudioInterfaceTakeover::keyOf (0x0A1B, 0x000E, "TAV0000001", "USB\\X\\1-2"), "0A1B:000E:TAV0000001");
    EXPECT_EQ (AudioInterfaceTakeover::keyOf (0x0A1B, 0x000E, "", "USB\\X\\1-2"), "USB\\X\\1-2");
    EXPECT_EQ (AudioInterfaceTakeover::keyOf (0x0A1B, 0x000A, "A\nB", "u"), "0A1B:000A:AB") << "a line of the file each";
}

TEST (AudioInterfaceTakeoverChoices, AreRememberedPerDeviceOnceEach)
{
    const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", "ask");
    tavra::test::TemporaryFolder folder;
    // The test creates neither "a" nor "b", so remembering a choice has to create the folders too.
    const auto file = folder.getFolder().getChildFile ("a/b/choices");

    {
        AudioInterfaceTakeover takeover (file);
        EXPECT_TRUE (takeover.asks ("0A1B:000E:ONE"));
        takeover.remember ("0A1B:000E:ONE");
        takeover.remember ("0A1B:000E:ONE");
        takeover.remember ("0A1B:000E:TWO");
    }

    // A second object on the same file stands for a later start: what it knows can only come from
    // the file.
    const AudioInterfaceTakeover later (file);
    EXPECT_TRUE (later.takesWithoutAsking ("0A1B:000E:ONE"));
    EXPECT_FALSE (later.asks ("0A1B:000E:TWO"));
    EXPECT_TRUE (later.asks ("0A1B:000E:THREE"));
    // ONE was remembered twice but has one line, and the lines keep the order in which they were
    // chosen.
    EXPECT_EQ (file.loadFileAsString(), "0A1B:000E:ONE\n0A1B:000E:TWO\n");
}

TEST (AudioInterfaceTakeoverChoices, AreNotConsultedWhenTheSettingDecides)
{
    tavra::test::TemporaryFolder folder;
    const auto file = folder.getFolder().getChildFile ("choices");
    file.replaceWithText ("0A1B:000E:ONE\n");

    {
        // The block ends the "never" setting before "always" is set below. ONE is in the file, yet
        // "never" outweighs the remembered choice.
        const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", "never");
        const AudioInterfaceTakeover takeover (file);
        EXPECT_FALSE (takeover.takesWithoutAsking ("0A1B:000E:ONE"));
        EXPECT_FALSE (takeover.asks ("0A1B:000E:TWO"));
    }

    const ScopedEnvironmentVariable setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE", "always");
    const AudioInterfaceTakeover takeover (file);
    // TWO is not in the file, so only the setting can have decided this.
    EXPECT_TRUE (takeover.takesWithoutAsking ("0A1B:000E:TWO"));
    EXPECT_FALSE (takeover.asks ("0A1B:000E:TWO"));
}

TEST (AudioInterfaceTakeoverQuestion, NamesTheDeviceAndWhatTakingItMeans)
{
    const auto question = AudioInterfaceTakeover::makeQuestion ("Lumo", "LUMO000001");
    EXPECT_EQ (question.title, "TAKE CONTROL OF THE LUMO?");
    EXPECT_TRUE (question.message.contains ("your Lumo (serial number LUMO000001)"));
    EXPECT_TRUE (question.message.contains ("The Lumo's USB audio then stops on this computer until this program quits"));
    // The label is looked up by the index that stands for taking control, which ties the wording
    // to that answer.
    EXPECT_EQ (question.buttons[AudioInterfaceTakeover::takeButton], "TAKE CONTROL");
}

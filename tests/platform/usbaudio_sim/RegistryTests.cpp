/*
 * Checks how Registry finds and reads keys and values in a text file. The fixture points Registry
 * at a path in a temporary folder, tests that need content put it there with write(), and the
 * results of readString, readValue and getFile are compared. The path is static state shared by
 * the whole process, so it is set before each test and cleared after it.
 */
#include "platform/Registry.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using tavra::platform::Registry;

namespace
{
    class RegistryTest : public ::testing::Test
    {
    protected:
        void SetUp() override     { Registry::setFile (file()); }
        // Runs before the folder member is destroyed, so no later test inherits a path into a
        // deleted folder.
        void TearDown() override  { Registry::setFile ({}); }

        juce::File file() const { return folder.getChildFile ("registry.reg"); }
        void write (const juce::String& text) const { file().replaceWithText (text); }

        tavra::test::TemporaryFolder folder;
    };
}

TEST_F (RegistryTest, ReadsStringValuesOfAKeyInAnyLetterCase)
{
    write ("; comment\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
           "\"ProgramFilesDir\"=\"/opt\"\n"
           "\"Quoted\"=\"say \\\"hi\\\" \\\\ there\"\n"
           "[HKEY_CLASSES_ROOT\\CLSID\\{A}\\InprocServer32]\n"
           "@=expand:\"%ROOT%/lib.so\"\n"
           "\"Count\"=dword:0000001f\n");

    EXPECT_EQ (Registry::readString (Registry::Root::localMachine, "software\\microsoft\\windows\\currentversion", "programfilesdir"), "/opt");
    EXPECT_EQ (Registry::readString (Registry::Root::localMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "Quoted"), "say \"hi\" \\ there");
    // The lower-case {a} and the trailing backslash still match the key, the empty name reads the
    // "@" value, and %ROOT% comes back unexpanded.
    EXPECT_EQ (Registry::readString (Registry::Root::classesRoot, "CLSID\\{a}\\InprocServer32\\", {}), "%ROOT%/lib.so");

    const auto count = Registry::readValue (Registry::Root::classesRoot, "CLSID\\{A}\\InprocServer32", "Count");
    ASSERT_TRUE (count.has_value());
    EXPECT_EQ (count->type, Registry::ValueType::dword);
    // Hexadecimal 1f is 1 * 16 + 15, given as decimal text.
    EXPECT_EQ (count->text, "31");
    EXPECT_EQ (Registry::readString (Registry::Root::classesRoot, "CLSID\\{A}\\InprocServer32", "Count"), "");
}

TEST_F (RegistryTest, AMissingFileKeyValueOrRootReadsAsNothing)
{
    // Must come before write(): SetUp only sets the path, so no file exists yet.
    EXPECT_FALSE (Registry::readValue (Registry::Root::localMachine, "SOFTWARE", "x").has_value());

    // The unterminated "broken" value must not cost the valid "x" before it.
    write ("[HKEY_CURRENT_USER\\SOFTWARE]\n\"x\"=\"1\"\n\"broken\"=\"no end\n");
    EXPECT_FALSE (Registry::readValue (Registry::Root::localMachine, "SOFTWARE", "x").has_value());
    EXPECT_FALSE (Registry::readValue (Registry::Root::currentUser, "SOFTWARE\\Sub", "x").has_value());
    EXPECT_FALSE (Registry::readValue (Registry::Root::currentUser, "SOFTWARE", "y").has_value());
    EXPECT_FALSE (Registry::readValue (Registry::Root::currentUser, "SOFTWARE", "broken").has_value());
    EXPECT_EQ (Registry::readString (Registry::Root::currentUser, "SOFTWARE", "x"), "1");
}

TEST_F (RegistryTest, TheFileIsASettingWithTheEnvironmentAsFallback)
{
    EXPECT_EQ (Registry::getFile(), file());

    // The set path has to be cleared first for the environment variable to count.
    Registry::setFile ({});
    ::setenv ("TAVRA_REGISTRY_FILE", folder.getChildFile ("from-env.reg").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (Registry::getFile(), folder.getChildFile ("from-env.reg"));
    ::unsetenv ("TAVRA_REGISTRY_FILE");
}

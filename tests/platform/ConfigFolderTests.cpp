/*
 * Points XDG_CONFIG_HOME and HOME at folders made for the test and checks how the application-data
 * folder is judged: refused when another account owns it, tightened to mode 0700 when it is this
 * user's but open, and not taken from a relative HOME. A guard object changes the environment
 * until the end of the test, so it has to be created before the platform functions are called. The
 * refusal is followed from the check itself to the lock folder and on to the claim of an instance.
 */
#include "platform/PlatformFolders.h"
#include "platform/SingleInstance.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace tavra::platform;

// The application-data folder holds the state file (which machines may connect) and the instance locks:
// it is checked as the runtime folder is, so that no other user can plant what the programs read there.
namespace
{
    /** Sets an environment variable (or unsets it) until it goes. */
    class EnvironmentSetting
    {
    public:
        EnvironmentSetting (const char* nameToSet, const char* value) : name (nameToSet)
        {
            // setenv may overwrite what getenv points to, so the old value is copied before the
            // change. A variable that was not set leaves `previous` without a value, which is kept
            // apart from one set to an empty text.
            if (const auto* previousValue = std::getenv (name))
                previous = previousValue;

            if (value != nullptr)
                ::setenv (name, value, 1);
            else
                ::unsetenv (name);
        }

        ~EnvironmentSetting()
        {
            // Removes the variable where there was none before, so that later tests in this
            // process see the environment as it was.
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        // Kept as a pointer and not copied, so the name has to outlive this object, as a string
        // literal does.
        const char* name;
        std::optional<std::string> previous;
    };

    struct ConfigFolder : public ::testing::Test
    {
        tavra::test::TemporaryFolder folder;
    };
}

TEST_F (ConfigFolder, AConfigFolderOfAnotherUserIsRefusedAndNoInstanceStarts)
{
    // Without root the chown below would fail, so the test is skipped instead of reported as
    // broken.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";

    // Another account made it, and put a state file of its own there.
    const auto foreign = folder.getChildFile ("foreign-config");
    ASSERT_TRUE (foreign.getChildFile ("Maronel/Tavra").createDirectory().wasOk());
    ASSERT_TRUE (foreign.getChildFile ("Maronel/Tavra/state.xml").replaceWithText ("<Tavra/>"));

    for (const auto& made : { foreign, foreign.getChildFile ("Maronel"), foreign.getChildFile ("Maronel/Tavra") })
    {
        ASSERT_EQ (::chown (made.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        ASSERT_EQ (::chmod (made.getFullPathName().toRawUTF8(), 0777), 0);
    }

    EnvironmentSetting configHome ("XDG_CONFIG_HOME", foreign.getFullPathName().toRawUTF8());
    // All three folders are unfit, but the reason names the outermost, the one XDG_CONFIG_HOME
    // points to.
    const auto expected = foreign.getFullPathName() + " is not a folder that only this user can change";

    EXPECT_EQ (checkUserApplicationDataFolder(), expected);

    juce::String problem;
    getUserInstanceLockFolder (&problem);
    EXPECT_EQ (problem, expected);
    EXPECT_FALSE (foreign.getChildFile ("Maronel/Tavra/instances").exists()) << "nothing was made in it";

    // The program's start stops with that reason.
    SingleInstance instance ("Program");
    EXPECT_EQ (instance.claim ({}), SingleInstance::Outcome::folderRefused);
    EXPECT_EQ (instance.getProblem(), expected);
}

TEST_F (ConfigFolder, AStateFolderOfThisUsersOpenToOthersIsMadeTheUsersAlone)
{
    const auto config = folder.getChildFile ("config");
    ASSERT_TRUE (config.getChildFile ("Maronel/Tavra").createDirectory().wasOk());
    // The mode at creation depends on the umask, so 0755 is set outright: others can list and
    // enter the folder, but not write to it.
    ASSERT_EQ (::chmod (config.getChildFile ("Maronel/Tavra").getFullPathName().toRawUTF8(), 0755), 0);
    EnvironmentSetting configHome ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());

    juce::String problem;
    EXPECT_EQ (getUserStateFolder (&problem), config.getChildFile ("Maronel/Tavra"));
    EXPECT_EQ (problem, juce::String());

    struct stat info {};
    ASSERT_EQ (::stat (config.getChildFile ("Maronel/Tavra").getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits: a folder's 040700 compares as 0700.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (ConfigFolder, ARelativeHomeIsNotTakenForTheUsersHome)
{
    EnvironmentSetting configHome ("XDG_CONFIG_HOME", nullptr);
    EnvironmentSetting home ("HOME", "relative/home");

    const auto config = getUserApplicationDataFolder();
    // Which folder is chosen instead depends on the account, so the test asks just for an absolute
    // path without any trace of the relative one.
    EXPECT_TRUE (juce::File::isAbsolutePath (config.getFullPathName())) << config.getFullPathName();
    EXPECT_FALSE (config.getFullPathName().contains ("relative/home"));
}

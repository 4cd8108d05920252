/*
 * Runs a copy of the system's sleep under a name of its own and checks that finding and ending
 * processes by name hits that copy and no process with a merely similar name. The helper starts
 * the copy in its constructor and kills and reaps it in its destructor, so an assertion that
 * leaves the test early leaves no sleeper behind. The last test looks up the test program itself.
 */
#include "platform/ProcessList.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    /** `sleep` copied under a name of the test's choosing and run. */
    struct NamedSleeper
    {
        explicit NamedSleeper (const juce::String& name)
        {
            program = folder.getChildFile (name);
            juce::File ("/bin/sleep").copyFileTo (program);
            program.setExecutePermission (true);
            const auto path = program.getFullPathName().toStdString();
            // posix_spawn wants pointers to non-const characters, hence the casts; path is a named
            // object so that its characters outlive the call. The 30 seconds limit how long a
            // sleeper lasts that nobody ends.
            char* argv[] = { const_cast<char*> (path.c_str()), const_cast<char*> ("30"), nullptr };
            ::posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv, environ);
        }

        ~NamedSleeper()
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        tavra::test::TemporaryFolder folder;
        juce::File program;
        pid_t pid = 0;
    };
}

TEST (ProcessList, FindsAndEndsProcessesByTheirExactExecutableName)
{
    // The fixed part alone has 18 characters, more than the 15 that Linux keeps as a process's
    // short name. The name cut by one character below shares those 15, so a lookup that went by
    // the short name would wrongly find it.
    const auto name = "TavraTest Sleeper " + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
    NamedSleeper sleeper (name);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return tavra::platform::isOtherProcessRunning (name); }));

    EXPECT_EQ (tavra::platform::findProcessesByName (name), std::vector<int> { (int) sleeper.pid });
    EXPECT_FALSE (tavra::platform::isOtherProcessRunning (name.dropLastCharacters (1)));
    EXPECT_FALSE (tavra::platform::isOtherProcessRunning (name + "x"));
    EXPECT_FALSE (tavra::platform::isOtherProcessRunning (name.toLowerCase()));
    // The first eight characters, "TavraTes", must end nothing: the next call still has to find
    // one process to end.
    EXPECT_EQ (tavra::platform::terminateProcesses (name.substring (0, 8)), 0);

    EXPECT_EQ (tavra::platform::terminateProcesses (name), 1);
    int status = 0;
    // Reaps the child and tells how it ended: SIGTERM, and not the SIGKILL that only the
    // destructor sends.
    ASSERT_EQ (::waitpid (sleeper.pid, &status, 0), sleeper.pid);
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM);
}

TEST (ProcessList, NeverCountsThisProcessAsAnotherOne)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    const auto found = tavra::platform::findProcessesByName (self);
    // The plain lookup does list the calling process, so code that acts on the result has to leave
    // its own id out.
    EXPECT_NE (std::find (found.begin(), found.end(), (int) ::getpid()), found.end());
    EXPECT_EQ (tavra::platform::terminateProcesses (juce::String()), 0);
}

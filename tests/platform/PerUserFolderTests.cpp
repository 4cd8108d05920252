#include "platform/PlatformFolders.h"
#include "platform/SingleInstance.h"
#include "platform/PerUserFolder.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/platform/ForeignRuntimeFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using tavra::test::ForeignRuntimeFolder;

namespace
{
    std::vector<ForeignRuntimeFolder::Kind> foreignKinds()
    {
        std::vector kinds { ForeignRuntimeFolder::Kind::openToOthers, ForeignRuntimeFolder::Kind::link };

        if (::getuid() == 0)
            kinds.push_back (ForeignRuntimeFolder::Kind::othersOwn);

        return kinds;
    }
}

TEST (PerUserFolder, IsMadeForThisUserAloneAndOneAnotherCouldReachIsRefused)
{
    tavra::test::TemporaryFolder base;
    std::string problem;

    const auto made = base.getChildFile ("made").getFullPathName().toStdString();
    ASSERT_TRUE (tavra::platform::makePrivateFolder (made, problem)) << problem;
    struct stat info {};
    ASSERT_EQ (::stat (made.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_TRUE (tavra::platform::makePrivateFolder (made, problem));

    const auto file = base.getChildFile ("file");
    file.replaceWithText ("x");
    EXPECT_FALSE (tavra::platform::makePrivateFolder (file.getFullPathName().toStdString(), problem));

    for (const auto kind : foreignKinds())
    {
        SCOPED_TRACE (ForeignRuntimeFolder::describe (kind));
        ForeignRuntimeFolder foreign (kind, "any.sock");
        problem.clear();
        EXPECT_TRUE (tavra::platform::preparePerUserFolder (problem).empty());
        EXPECT_NE (problem.find ("not a folder of this user's alone"), std::string::npos) << problem;

        juce::String reason;
        EXPECT_EQ (tavra::platform::getUserTemporaryFolder (&reason), foreign.perUserFolder());
        EXPECT_TRUE (reason.contains (foreign.perUserFolder().getFullPathName())) << reason;
    }
}

TEST (PerUserFolder, IsBelowTheRuntimeFolderAndMadeThereWhenMissing)
{
    tavra::test::TemporaryFolder base;
    tavra::test::ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", base.getFolder().getFullPathName());
    const auto expected = base.getChildFile ("tavra-" + juce::String ((int) ::getuid()));

    juce::String problem;
    EXPECT_EQ (tavra::platform::getUserTemporaryFolder (&problem), expected);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    EXPECT_TRUE (expected.isDirectory());
}

// A later start hands its command line to whoever listens in the per-user folder: in a folder another user
// prepared, that would be the other user. It refuses the folder instead and sends nothing.
TEST (PerUserFolder, ASingleInstanceRefusesAFolderAnotherUserCouldReachAndHandsNothingOver)
{
    for (const auto kind : foreignKinds())
    {
        SCOPED_TRACE (ForeignRuntimeFolder::describe (kind));
        ForeignRuntimeFolder foreign (kind, "Program.sock");

        // The lock is held there, as if an instance ran.
        const auto lockPath = foreign.perUserFolder().getChildFile ("Program.lock").getFullPathName();
        const int held = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ::flock (held, LOCK_EX | LOCK_NB);

        tavra::platform::SingleInstance later ("Program");
        EXPECT_EQ (later.claim ("/home/me/private.tpf"), tavra::platform::SingleInstance::Outcome::folderRefused);
        EXPECT_TRUE (later.getProblem().contains ("not a folder of this user's alone")) << later.getProblem();
        EXPECT_FALSE (foreign.wasConnectedTo());
        ::close (held);
    }
}

/*
 * Sets up runtime, system and home folders of several kinds on disk and checks which place is
 * chosen for the per-user folder, how it is made and what reason is given when it is refused.
 * choosePerUserFolder turns the candidates into a path, and makePerUserFolder then creates that
 * path with the folders missing above it; an empty path means that no place will do. One test
 * follows a refusal into the claim of a single instance. Cases with a folder of another user's run
 * just as root, since chown needs it.
 */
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
    // Lists the kinds of unfit folder this process is able to set up: two for an ordinary user,
    // and as root also one that belongs to someone else.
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
    // The folder exists by now: asking for it again has to succeed as well, as it would at a
    // program's second start.
    EXPECT_TRUE (tavra::platform::makePrivateFolder (made, problem));

    const auto file = base.getChildFile ("file");
    file.replaceWithText ("x");
    EXPECT_FALSE (tavra::platform::makePrivateFolder (file.getFullPathName().toStdString(), problem));

    for (const auto kind : foreignKinds())
    {
        SCOPED_TRACE (ForeignRuntimeFolder::describe (kind));
        ForeignRuntimeFolder foreign (kind, "any.sock");
        // Emptied so that the text found below comes from this call and not from an earlier one.
        problem.clear();
        EXPECT_TRUE (tavra::platform::preparePerUserFolder (problem).empty());
        EXPECT_NE (problem.find ("not a folder of this user's alone"), std::string::npos) << problem;

        juce::String reason;
        // The path comes back although the folder is refused, so a caller learns of the refusal
        // from the reason and not from the path.
        EXPECT_EQ (tavra::platform::getUserTemporaryFolder (&reason), foreign.perUserFolder());
        EXPECT_TRUE (reason.contains (foreign.perUserFolder().getFullPathName())) << reason;
    }
}

TEST (PerUserFolder, IsBelowTheRuntimeFolderAndMadeThereWhenMissing)
{
    tavra::test::TemporaryFolder base;
    tavra::test::ScopedEnvironmentVariable runtime ("XDG_RUNTIME_DIR", base.getFolder().getFullPathName());
    // The user's number is part of the name: for uid 1000 this is tavra-1000.
    const auto expected = base.getChildFile ("tavra-" + juce::String ((int) ::getuid()));

    juce::String problem;
    EXPECT_EQ (tavra::platform::getUserTemporaryFolder (&problem), expected);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    EXPECT_TRUE (expected.isDirectory());
}

namespace
{
    /** What stands at a candidate runtime folder. */
    enum class Place { missing, own, openToOthers, link, othersOwn, relative };

    // Returns the path to offer as a candidate. For `missing` and `relative` nothing is made on
    // disk.
    std::string makePlace (const juce::File& at, Place place)
    {
        const auto path = at.getFullPathName().toStdString();

        if (place == Place::relative)
            return at.getFileName().toStdString();

        if (place == Place::link)
        {
            // The target is a private folder of this user's, so it is the link alone that makes
            // the candidate unfit.
            const auto target = at.getSiblingFile (at.getFileName() + "-target").getFullPathName().toStdString();
            ::mkdir (target.c_str(), 0700);
            [[maybe_unused]] const auto linked = ::symlink (target.c_str(), path.c_str());
        }
        else if (place != Place::missing)
        {
            ::mkdir (path.c_str(), place == Place::openToOthers ? 0755 : 0700);
            ::chmod (path.c_str(), place == Place::openToOthers ? 0755 : 0700);

            // The mode stays 0700, so the owner is all that differs from `own`.
            if (place == Place::othersOwn)
                [[maybe_unused]] const auto given = ::chown (path.c_str(), 65534, 65534);
        }

        return path;
    }
}

// The folder is never one another user could have made first: the runtime folder or /run/user/<uid> only
// when it is this user's alone, else one below the home folder.
TEST (PerUserFolder, IsBelowTheFirstRuntimeFolderOfThisUserAloneElseBelowTheHomeFolder)
{
    struct Case { Place runtime, system; const char* expected; };
    // The rows go down the order of preference: a fit runtime folder wins even when the system one
    // is fit too, an unfit one of any kind gives way to the system folder, and with both unfit the
    // home folder is left.
    std::vector<Case> cases {
        { Place::own,          Place::own,          "runtime" },
        { Place::missing,      Place::own,          "system" },
        { Place::relative,     Place::own,          "system" },
        { Place::openToOthers, Place::own,          "system" },
        { Place::link,         Place::own,          "system" },
        { Place::missing,      Place::missing,      "home" },
        { Place::missing,      Place::openToOthers, "home" },
        { Place::missing,      Place::link,         "home" },
        { Place::openToOthers, Place::openToOthers, "home" },
    };

    if (::getuid() == 0)
    {
        cases.push_back ({ Place::othersOwn, Place::own, "system" });
        cases.push_back ({ Place::missing, Place::othersOwn, "home" });
    }

    for (const auto& c : cases)
    {
        tavra::test::TemporaryFolder base;
        const auto uid = (unsigned) ::getuid();
        const auto name = "/tavra-" + std::to_string (uid);
        // The home folder is not created: its path is chosen without it being on disk.
        tavra::platform::PerUserFolderPlaces places { makePlace (base.getChildFile ("runtime"), c.runtime),
                                                      makePlace (base.getChildFile ("system"), c.system),
                                                      base.getChildFile ("home").getFullPathName().toStdString(), uid };
        // Below either runtime folder the last part carries the uid, as in runtime/tavra-1000;
        // below the home folder it is the fixed .cache/tavra/run.
        const std::string expected = c.expected == std::string ("runtime") ? places.runtimeFolder + name
                                   : c.expected == std::string ("system")  ? places.systemRuntimeFolder + name
                                                                           : places.home + "/.cache/tavra/run";
        EXPECT_EQ (tavra::platform::choosePerUserFolder (places), expected)
            << "runtime " << (int) c.runtime << ", system " << (int) c.system;
    }

    EXPECT_EQ (tavra::platform::choosePerUserFolder ({ "", "", "home", 1000 }), "") << "a relative home is no place";
}

TEST (PerUserFolder, BelowTheHomeFolderIsMadeWithTheFoldersAboveItForThisUserAlone)
{
    tavra::test::TemporaryFolder home;
    // Neither runtime folder is offered, so the choice falls to the home folder.
    const auto folder = tavra::platform::choosePerUserFolder ({ "", "", home.getFolder().getFullPathName().toStdString(), (unsigned) ::getuid() });

    std::string problem;
    ASSERT_TRUE (tavra::platform::makePerUserFolder (folder, problem)) << problem;

    // The upper levels count as much as the last one: whoever can write to .cache could rename the
    // tavra folder in it and put another in its place.
    for (const auto* made : { ".cache", ".cache/tavra", ".cache/tavra/run" })
    {
        struct stat info {};
        ASSERT_EQ (::stat (home.getChildFile (made).getFullPathName().toRawUTF8(), &info), 0) << made;
        EXPECT_EQ (info.st_mode & 0777, 0700u) << made;
    }

    // An empty path is what choosePerUserFolder returns when it finds no place, so making it has
    // to fail and give a reason.
    EXPECT_FALSE (tavra::platform::makePerUserFolder ("", problem));
    EXPECT_FALSE (problem.empty());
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
        // A flock lock belongs to the opened file, not to the process, so it also stands against a
        // second open of the same file from this process. That lets one test play both the running
        // instance and the later one.
        const int held = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ::flock (held, LOCK_EX | LOCK_NB);

        tavra::platform::SingleInstance later ("Program");
        EXPECT_EQ (later.claim ("/home/me/private.tpf"), tavra::platform::SingleInstance::Outcome::folderRefused);
        EXPECT_TRUE (later.getProblem().contains ("not a folder of this user's alone")) << later.getProblem();
        // Goes further than sending nothing: no connection to the socket was even made.
        EXPECT_FALSE (foreign.wasConnectedTo());
        ::close (held);
    }
}

namespace
{
    /** What stands on the way from the home folder to the folder below it. */
    enum class Parent { missing, own, ownOpenToOthers, linkToOwn, linkToOthersOpen, linkToOthersReadable };

    /** Puts the parent at home/name; targets of links go in `elsewhere`. */
    void makeParent (const juce::File& home, const juce::String& name, Parent parent, const juce::File& elsewhere)
    {
        // The name may have several parts. For .cache/tavra, the .cache above it is made as an
        // ordinary folder, and the kind asked for applies to tavra.
        const auto at = home.getChildFile (name);
        at.getParentDirectory().createDirectory();
        const auto path = at.getFullPathName().toStdString();
        // mkdir makes a single level, so the slash is replaced: the target for .cache/tavra is the
        // folder .cache-tavra directly in `elsewhere`.
        const auto target = elsewhere.getChildFile (name.replaceCharacter ('/', '-')).getFullPathName().toStdString();

        switch (parent)
        {
            case Parent::missing: break;
            case Parent::own: ::mkdir (path.c_str(), 0700); break;
            // The umask would take bits from the mode given to mkdir (0777 becomes 0755 under
            // 022), so chmod sets it afterwards.
            case Parent::ownOpenToOthers: ::mkdir (path.c_str(), 0700); ::chmod (path.c_str(), 0777); break;
            case Parent::linkToOwn:
            {
                ::mkdir (target.c_str(), 0700);
                [[maybe_unused]] const auto linked = ::symlink (target.c_str(), path.c_str());
                break;
            }
            case Parent::linkToOthersOpen:
            // With 0755 others cannot write to the target, but its owner still can, so this kind
            // is as unfit as the open one.
            case Parent::linkToOthersReadable:
            {
                // Made first by another user, as one can below /tmp.
                ::mkdir (target.c_str(), 0700);
                ::chmod (target.c_str(), parent == Parent::linkToOthersOpen ? 0777 : 0755);
                // The result is dropped: without root the target stays this user's own, and the
                // case would no longer be what its name says. Callers therefore have to leave
                // these two kinds out unless they run as root.
                [[maybe_unused]] const auto given = ::chown (target.c_str(), 65534, 65534);
                [[maybe_unused]] const auto linked = ::symlink (target.c_str(), path.c_str());
                break;
            }
        }
    }
}

// The folders on the way from the home folder are the user's own: one another user could change or move
// (a link to another user's folder, one open to others) is passed over for the next place, and a link is
// followed only to a folder that passes the same check.
TEST (PerUserFolder, BelowTheHomeFolderAParentAnotherUserCouldChangeIsPassedOverForTheNextPlace)
{
    struct Case { const char* name; Parent parent; const char* expected; bool needsRoot; };
    // An unfit .cache/tavra rules out the whole place below .cache, just as an unfit .cache does,
    // and the choice moves on to .local/state. The last two rows show parents that are accepted.
    const std::vector<Case> cases {
        { ".cache",       Parent::linkToOthersOpen,     ".local/state/tavra/run", true },
        { ".cache/tavra", Parent::linkToOthersReadable, ".local/state/tavra/run", true },
        { ".cache",       Parent::ownOpenToOthers,      ".local/state/tavra/run", false },
        { ".cache",       Parent::linkToOwn,            ".cache/tavra/run",       false },
        { ".cache/tavra", Parent::own,                  ".cache/tavra/run",       false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String ((int) c.parent));

        // Leaves out this row and not the whole test, so the rows that need no root are still
        // checked.
        if (c.needsRoot && ::getuid() != 0)
            continue;

        tavra::test::TemporaryFolder home, elsewhere;
        makeParent (home.getFolder(), c.name, c.parent, elsewhere.getFolder());
        const auto chosen = tavra::platform::choosePerUserFolder ({ "", "", home.getFolder().getFullPathName().toStdString(), (unsigned) ::getuid() });
        // For the link to an own folder, the path still runs through .cache as written; the link's
        // target is not put in its place.
        EXPECT_EQ (chosen, home.getChildFile (c.expected).getFullPathName().toStdString());

        std::string problem;
        // The chosen path also has to be one that can be made, including through the linked
        // .cache.
        EXPECT_TRUE (tavra::platform::makePerUserFolder (chosen, problem)) << problem;
    }
}

TEST (PerUserFolder, WhenNoPlaceWillDoTheProblemSaysWhyEachWasPassedOver)
{
    tavra::test::TemporaryFolder home, elsewhere;
    // Each of the two places below the home folder is spoilt at its first part: .cache for
    // .cache/tavra/run, and .local for .local/state/tavra/run.
    makeParent (home.getFolder(), ".cache", Parent::ownOpenToOthers, elsewhere.getFolder());
    makeParent (home.getFolder(), ".local", Parent::ownOpenToOthers, elsewhere.getFolder());

    std::string why, problem;
    // The reasons are gathered in `why` while choosing, as the empty path cannot carry them.
    // Handing them to makePerUserFolder puts them in the problem it reports.
    const auto chosen = tavra::platform::choosePerUserFolder ({ "", "", home.getFolder().getFullPathName().toStdString(), (unsigned) ::getuid() }, &why);
    EXPECT_EQ (chosen, "");
    EXPECT_FALSE (tavra::platform::makePerUserFolder (chosen, problem, why));
    EXPECT_NE (problem.find (home.getChildFile (".cache").getFullPathName().toStdString() + " is not a folder that only this user can change"), std::string::npos) << problem;
    // Both reasons have to be there, not just the first or the last one met.
    EXPECT_NE (problem.find (".local is not a folder"), std::string::npos) << problem;
}

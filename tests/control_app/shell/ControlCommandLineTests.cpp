/*
 * Checks how ControlCommandLine::parse turns one command line string into a quit flag, a list of
 * profile files to import and a list of refused paths with their reasons. All tests but the last
 * build a fresh ProfileFolder on disk, put its real path into the command line and compare the
 * result with the files of that folder. The outcome therefore rests on what the file system says
 * about each path, and on a working directory that stays the same during a test. The last test
 * covers the other side, where a start puts its own folder into the argument list.
 */
#include "control_app/shell/ControlCommandLine.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    /** A folder with profiles and things that only look like them. "{dir}" in a command line stands for it. */
    struct ProfileFolder
    {
        tavra::test::TemporaryFolder temporary;

        ProfileFolder()
        {
            // ASSERT_* returns from the function and so cannot be used in a constructor; a failed
            // set-up is recorded by EXPECT_* and the test goes on.
            for (const auto* name : { "one.tpf", "two.tpf", "with space/a b.tpf", "upper.TPF", "studio-exitall-backup.tpf" })
                EXPECT_TRUE (makeFile (name));

            // The folder and the pipe carry the right ending, so refusing them takes a look at the
            // kind of file and not just at its name.
            EXPECT_TRUE (temporary.getChildFile ("folder.tpf").createDirectory());
            EXPECT_EQ (::mkfifo (temporary.getChildFile ("fifo.tpf").getFullPathName().toRawUTF8(), 0600), 0);
        }

        bool makeFile (const juce::String& name) const
        {
            const auto file = temporary.getChildFile (name);
            // The parent comes first because a name may hold a subfolder, as in "with space/a
            // b.tpf"; for a plain name the folder exists already, which createDirectory counts as
            // success.
            return file.getParentDirectory().createDirectory() && file.replaceWithText ("{}");
        }

        juce::String expand (juce::String commandLine) const
        {
            const auto& folder = temporary.getFolder();
            // The relative form is worked out from the working directory at the time of the call,
            // so the result must be parsed before that directory changes.
            return commandLine.replace ("{relative}", folder.getRelativePathFrom (juce::File::getCurrentWorkingDirectory()))
                              .replace ("{dir}", folder.getFullPathName());
        }
    };

    struct Case
    {
        const char* commandLine;
        bool quits;
        juce::StringArray profiles;     // below the folder, in the order expected
    };
}

TEST (ControlCommandLine, QuitsOnExitallAndImportsOnlyAbsolutePathsOfRegularTpfFilesInOrder)
{
    // The quit word is matched with its case and as part of a longer word, so fooexitallbar quits
    // and ExitAll does not. It also ends the import but keeps what stood before it: one.tpf,
    // exitall, two.tpf gives only one.tpf.
    const Case cases[] {
        { "", false, {} },
        { "exitall", true, {} },
        { "--exitall", true, {} },
        { "fooexitallbar", true, {} },
        { "ExitAll", false, {} },
        { "{dir}/one.tpf exitall {dir}/two.tpf", true, { "one.tpf" } },
        { "\"{dir}/with space/a b.tpf\"", false, { "with space/a b.tpf" } },
        { "'{dir}/one.tpf'", false, { "one.tpf" } },
        { "{dir}/one.tpf", false, { "one.tpf" } },
        { "{dir}/upper.TPF", false, {} },
        { "{dir}/folder.tpf", false, {} },
        { "{relative}/one.tpf", false, {} },
        { "C:{dir}/one.tpf", false, {} },
        { "{dir}/missing.tpf", false, {} },
        { "{dir}/fifo.tpf", false, {} },
        { "\t{dir}/two.tpf\r\n{dir}/one.tpf\n", false, { "two.tpf", "one.tpf" } },
        { "{dir}/two.tpf --verbose {dir}/one.tpf", false, { "two.tpf", "one.tpf" } },
        // A file's name is never a quit request, whatever it holds.
        { "{dir}/studio-exitall-backup.tpf", false, { "studio-exitall-backup.tpf" } },
        { "\"{dir}/studio-exitall-backup.tpf\" {dir}/one.tpf", false, { "studio-exitall-backup.tpf", "one.tpf" } },
        { "{dir}/missing-exitall.tpf studio-exitall.tpf", false, {} },
        { "{dir}/one.tpf -exitall2 {dir}/two.tpf", true, { "one.tpf" } },
        // Each file once, in the order first named.
        { "{dir}/one.tpf {dir}/two.tpf {dir}/one.tpf '{dir}/two.tpf' {dir}//one.tpf", false, { "one.tpf", "two.tpf" } },
    };

    ProfileFolder folder;
    // Proves that the {relative} path leads to a real file, so its case comes out empty because
    // the path is relative and not because nothing is there.
    ASSERT_TRUE (juce::File::getCurrentWorkingDirectory().getChildFile (folder.expand ("{relative}/one.tpf")).existsAsFile());

    for (const auto& c : cases)
    {
        const auto commandLine = folder.expand (c.commandLine);
        const auto result = ControlCommandLine::parse (commandLine);

        juce::Array<juce::File> expected;
        for (const auto& name : c.profiles)
            expected.add (folder.temporary.getChildFile (name));

        EXPECT_EQ (result.quitRequested, c.quits) << commandLine;
        // Array equality compares the order too, so two.tpf named before one.tpf must also come
        // out before it.
        EXPECT_EQ (result.profilesToImport, expected) << commandLine;
    }
}

TEST (ControlCommandLine, AHandOffNamingOneFileThousandsOfTimesGivesItOnceAndManyFilesOnlyUpToTheBound)
{
    ProfileFolder folder;
    const auto one = folder.temporary.getChildFile ("one.tpf");

    // The paths are joined with plain spaces and no quotes, so the path of the temporary folder
    // must not hold a space itself.
    juce::StringArray repeated;
    for (int i = 0; i < 5000; ++i)
        repeated.add (one.getFullPathName());

    EXPECT_EQ (ControlCommandLine::parse (repeated.joinIntoString (" ")).profilesToImport, juce::Array<juce::File> { one });

    juce::StringArray many;
    juce::Array<juce::File> expected;

    // Ten files more than the bound, all real and all different, so nothing but the bound can keep
    // the last ten out.
    for (int i = 0; i < ControlCommandLine::maximumProfiles + 10; ++i)
    {
        const auto name = "many-" + juce::String (i) + ".tpf";
        ASSERT_TRUE (folder.makeFile (name));
        many.add (folder.temporary.getChildFile (name).getFullPathName());

        if (i < ControlCommandLine::maximumProfiles)
            expected.add (folder.temporary.getChildFile (name));
    }

    // The quit word stands behind the files that are over the bound, so parsing has to go on after
    // the import is full.
    many.add ("exitall");
    const auto result = ControlCommandLine::parse (many.joinIntoString (" "));
    EXPECT_EQ (result.profilesToImport, expected);
    EXPECT_TRUE (result.quitRequested);
}

TEST (ControlCommandLine, ReadsRelativePathsInTheFolderTheStartWasMadeIn)
{
    ProfileFolder folder;
    const auto& dir = folder.temporary.getFolder();
    const auto one = dir.getChildFile ("one.tpf");
    // The option already ends in "=", so appending the folder makes one word of the form
    // --started-in=/some/folder.
    const auto startedIn = juce::String (ControlCommandLine::startFolderOption) + dir.getFullPathName();

    struct Case { juce::String commandLine; juce::File folder; bool imported; };
    // The folder comes from the option word or else from the second argument of parse. With
    // neither, or with an option whose value is itself relative, one.tpf cannot be resolved and is
    // refused.
    const Case cases[] {
        { startedIn + " one.tpf",                          {},                  true },
        { "\"" + startedIn + "\" ./one.tpf",               {},                  true },
        { "one.tpf",                                       dir,                 true },
        // The start's own word wins over the folder this process would take.
        { startedIn + " one.tpf",                          dir.getChildFile ("with space"), true },
        { "one.tpf",                                       {},                  false },
        { juce::String (ControlCommandLine::startFolderOption) + "relative one.tpf", {}, false },
    };

    for (const auto& c : cases)
    {
        const auto result = ControlCommandLine::parse (c.commandLine, c.folder);
        EXPECT_EQ (result.profilesToImport, c.imported ? juce::Array<juce::File> { one } : juce::Array<juce::File>()) << c.commandLine;
        EXPECT_FALSE (result.quitRequested) << c.commandLine;

        if (! c.imported)
        {
            // This has to be an ASSERT, since reading refused[0] from an empty vector is
            // undefined.
            ASSERT_EQ (result.refused.size(), 1u) << c.commandLine;
            EXPECT_EQ (result.refused[0].path, "one.tpf");
            EXPECT_EQ (result.refused[0].reason, "it is a relative path, and the folder it was given in is not known");
        }
    }
}

TEST (ControlCommandLine, RefusesEveryFileItNamesAndDoesNotImportSayingWhy)
{
    ProfileFolder folder;
    ASSERT_TRUE (folder.makeFile ("notes.txt"));

    struct Case { const char* commandLine; const char* path; const char* reason; };
    const Case cases[] {
        { "{dir}/missing.tpf",  "{dir}/missing.tpf",   "there is no such file" },
        { "{dir}/folder.tpf",   "{dir}/folder.tpf",    "it is a folder" },
        { "{dir}/fifo.tpf",     "{dir}/fifo.tpf",      "it is not a regular file (a pipe or a device)" },
        { "{dir}/upper.TPF",    "{dir}/upper.TPF",     "its name does not end in .tpf" },
        { "{dir}/notes.txt",    "{dir}/notes.txt",     "its name does not end in .tpf" },
        // Words that name no file are no one's import.
        { "--verbose plain",    nullptr,               nullptr },
    };

    for (const auto& c : cases)
    {
        // The start folder is passed in, so a refusal here cannot come from an unknown folder; the
        // reason must be about the file itself.
        const auto result = ControlCommandLine::parse (folder.expand (c.commandLine), folder.temporary.getFolder());
        EXPECT_TRUE (result.profilesToImport.isEmpty()) << c.commandLine;

        if (c.path == nullptr)
        {
            EXPECT_TRUE (result.refused.empty()) << c.commandLine;
            continue;
        }

        ASSERT_EQ (result.refused.size(), 1u) << c.commandLine;
        EXPECT_EQ (result.refused[0].path, folder.expand (c.path)) << c.commandLine;
        EXPECT_EQ (result.refused[0].reason, juce::String (c.reason)) << c.commandLine;
    }

    // Past the bounds: files beyond the import's are refused one by one, names beyond those looked at counted.
    juce::StringArray many;

    // All these files could be imported, so only the limits decide. With 16 imports allowed,
    // many-0 to many-15 are taken, the following ones up to maximumLooked are refused with the
    // limit as the reason, and the last five only raise notLooked.
    for (int i = 0; i < ControlCommandLine::maximumLooked + 5; ++i)
    {
        const auto name = "many-" + juce::String (i) + ".tpf";
        ASSERT_TRUE (folder.makeFile (name));
        many.add (folder.temporary.getChildFile (name).getFullPathName());
    }

    const auto result = ControlCommandLine::parse (many.joinIntoString (" "));
    EXPECT_EQ (result.profilesToImport.size(), ControlCommandLine::maximumProfiles);
    ASSERT_EQ ((int) result.refused.size(), ControlCommandLine::maximumLooked - ControlCommandLine::maximumProfiles);
    EXPECT_EQ (result.refused[0].reason, "only 16 profile files are taken from one start");
    EXPECT_EQ (result.notLooked, 5);
}

TEST (ControlCommandLine, AStartNamesTheFolderItWasMadeInFirst)
{
    const char* argv[] { "/opt/tavra/TAVRA Control", "exitall", "a b.tpf" };
    // The option goes in directly behind the program name, ahead of the user's own words. "a
    // b.tpf" stays one word because an argument list is already split.
    const auto words = ControlCommandLine::withStartFolder (3, argv, juce::File ("/home/me/profiles"));

    EXPECT_EQ (words, (std::vector<std::string> { "/opt/tavra/TAVRA Control", "--started-in=/home/me/profiles", "exitall", "a b.tpf" }));
    // A folder name that holds "exitall" must not quit the program, and the option word must not
    // be taken for a file that was refused.
    EXPECT_TRUE (ControlCommandLine::parse ("--started-in=/home/me/exitall-folder").refused.empty());
    EXPECT_FALSE (ControlCommandLine::parse ("--started-in=/home/me/exitall-folder").quitRequested);
}

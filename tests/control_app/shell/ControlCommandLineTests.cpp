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
            for (const auto* name : { "one.tpf", "two.tpf", "with space/a b.tpf", "upper.TPF", "studio-exitall-backup.tpf" })
                EXPECT_TRUE (makeFile (name));

            EXPECT_TRUE (temporary.getChildFile ("folder.tpf").createDirectory());
            EXPECT_EQ (::mkfifo (temporary.getChildFile ("fifo.tpf").getFullPathName().toRawUTF8(), 0600), 0);
        }

        bool makeFile (const juce::String& name) const
        {
            const auto file = temporary.getChildFile (name);
            return file.getParentDirectory().createDirectory() && file.replaceWithText ("{}");
        }

        juce::String expand (juce::String commandLine) const
        {
            const auto& folder = temporary.getFolder();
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
    ASSERT_TRUE (juce::File::getCurrentWorkingDirectory().getChildFile (folder.expand ("{relative}/one.tpf")).existsAsFile());

    for (const auto& c : cases)
    {
        const auto commandLine = folder.expand (c.commandLine);
        const auto result = ControlCommandLine::parse (commandLine);

        juce::Array<juce::File> expected;
        for (const auto& name : c.profiles)
            expected.add (folder.temporary.getChildFile (name));

        EXPECT_EQ (result.quitRequested, c.quits) << commandLine;
        EXPECT_EQ (result.profilesToImport, expected) << commandLine;
    }
}

TEST (ControlCommandLine, AHandOffNamingOneFileThousandsOfTimesGivesItOnceAndManyFilesOnlyUpToTheBound)
{
    ProfileFolder folder;
    const auto one = folder.temporary.getChildFile ("one.tpf");

    juce::StringArray repeated;
    for (int i = 0; i < 5000; ++i)
        repeated.add (one.getFullPathName());

    EXPECT_EQ (ControlCommandLine::parse (repeated.joinIntoString (" ")).profilesToImport, juce::Array<juce::File> { one });

    juce::StringArray many;
    juce::Array<juce::File> expected;

    for (int i = 0; i < ControlCommandLine::maximumProfiles + 10; ++i)
    {
        const auto name = "many-" + juce::String (i) + ".tpf";
        ASSERT_TRUE (folder.makeFile (name));
        many.add (folder.temporary.getChildFile (name).getFullPathName());

        if (i < ControlCommandLine::maximumProfiles)
            expected.add (folder.temporary.getChildFile (name));
    }

    many.add ("exitall");
    const auto result = ControlCommandLine::parse (many.joinIntoString (" "));
    EXPECT_EQ (result.profilesToImport, expected);
    EXPECT_TRUE (result.quitRequested);
}

#include "shared/network/logging/MaronelLogger.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

using shared::MaronelLogger;

namespace
{
    /** Points the user's application-data folder at a fresh temporary folder. */
    struct LoggerFixture : public ::testing::Test
    {
        void SetUp() override
        {
            const auto* previous = std::getenv ("XDG_CONFIG_HOME");
            hadPrevious = previous != nullptr;
            previousValue = previous != nullptr ? previous : "";
            ::setenv ("XDG_CONFIG_HOME", temporary.getFolder().getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override
        {
            if (hadPrevious)
                ::setenv ("XDG_CONFIG_HOME", previousValue.c_str(), 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
        }

        juce::File logFolder() const { return temporary.getChildFile ("com.maronel.tavra"); }

        tavra::test::TemporaryFolder temporary;
        bool hadPrevious = false;
        std::string previousValue;
    };
}

TEST_F (LoggerFixture, WritesTheBannerAndLogLinesToADateStampedFileBelowTheDataFolder)
{
    juce::File logFile;

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", MaronelLogger::makeBanner ("MaronelDeviceManager", "1.3.5", "Nov 24 2025"));
        logFile = logger.getLogFile();
        juce::Logger::writeToLog ("hello from the test");
    }

    EXPECT_EQ (logFile.getParentDirectory(), logFolder());
    EXPECT_TRUE (logFile.getFileName().matchesWildcard ("MDM_Log_*-*-*_*-*-*.txt", false)) << logFile.getFileName();

    const auto text = logFile.loadFileAsString();
    EXPECT_TRUE (text.contains ("MaronelDeviceManager 1.3.5  ---  Build date: Nov 24 2025"));
    EXPECT_TRUE (text.contains ("Log started: "));
    EXPECT_TRUE (text.contains ("hello from the test"));
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

TEST_F (LoggerFixture, TwoStartsInTheSameSecondWriteTwoFiles)
{
    MaronelLogger first ("com.maronel.tavra", "TAVRA_Log_", "first");
    const auto firstFile = first.getLogFile();
    MaronelLogger second ("com.maronel.tavra", "TAVRA_Log_", "second");

    EXPECT_NE (second.getLogFile(), firstFile);
    EXPECT_TRUE (firstFile.existsAsFile());
    EXPECT_TRUE (second.getLogFile().existsAsFile());
}

TEST_F (LoggerFixture, CapturesStandardErrorAndEmptiesItAtTheNextStart)
{
    const auto errFile = logFolder().getChildFile ("MDM_Log_err.txt");

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "run 1");
        std::fputs ("first run error\n", stderr);
        std::fflush (stderr);
    }

    EXPECT_EQ (errFile.loadFileAsString(), "first run error\n");

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "run 2");
        EXPECT_EQ (errFile.getSize(), 0);
    }
}

TEST_F (LoggerFixture, KeepsTheTenNewestFilesOfTheFolder)
{
    ASSERT_TRUE (logFolder().createDirectory());
    const auto now = juce::Time::getCurrentTime();
    juce::Array<juce::File> older;

    // Twelve older files of both programs; with the new log that makes 13.
    for (int i = 0; i < 12; ++i)
    {
        auto file = logFolder().getChildFile ((i % 2 == 0 ? "MDM_Log_old" : "TAVRA_Log_old") + juce::String (i) + ".txt");
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::hours (100 - i)));
        older.add (file);
    }

    juce::File current;

    {
        MaronelLogger logger ("com.maronel.tavra", "TAVRA_Log_", "banner");
        current = logger.getLogFile();
    }

    const auto remaining = logFolder().findChildFiles (juce::File::findFiles, false, "*");
    EXPECT_EQ (remaining.size(), MaronelLogger::numFilesToKeep);
    EXPECT_TRUE (current.existsAsFile());

    // The err file of this run is new too, so the four oldest go.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (older[i].existsAsFile(), i >= 4) << older[i].getFileName();
}


// Many lines carry what peers sent (device names, refused addresses): a peer that sends megabytes
// must not have them written to disk.
TEST_F (LoggerFixture, CutsALongLineAndSaysHowMuchWasLeftOut)
{
    juce::File logFile;
    const auto huge = juce::String::repeatedString ("Name", 1024 * 1024);

    {
        MaronelLogger logger ("com.maronel.tavra", "TAVRA_Log_", "banner");
        logFile = logger.getLogFile();

        for (int i = 0; i < 20; ++i)
            juce::Logger::writeToLog ("Device bound: " + huge);

        juce::Logger::writeToLog ("short line");
    }

    EXPECT_LT (logFile.getSize(), 20 * (MaronelLogger::maximumLineLength + 100));
    const auto text = logFile.loadFileAsString();
    EXPECT_TRUE (text.contains ("short line"));
    EXPECT_TRUE (text.contains ("[4192318 bytes cut]")) << text.substring (0, 300);

    const auto exact = juce::String::repeatedString ("x", MaronelLogger::maximumLineLength);
    EXPECT_EQ (MaronelLogger::limitLine (exact), exact);
    EXPECT_EQ (MaronelLogger::limitLine (exact + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), exact + " [2 bytes cut]");
}

// A program that logs without end (a peer it cannot stop, a device failing) fills at most ten files of
// the cap: the run goes on in the next file, and the oldest files of the folder go.
TEST_F (LoggerFixture, ARunThatLogsWithoutEndFillsAtMostTenFilesOfTheCap)
{
    constexpr juce::int64 cap = 16 * 1024;
    const auto line = juce::String::repeatedString ("x", 90);
    juce::File first, last;

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "banner", cap);
        first = logger.getLogFile();

        // The run's captured standard error, older than every log file it writes: still the run's own.
        ASSERT_TRUE (logFolder().getChildFile ("MDM_Log_err.txt")
                         .setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

        for (int i = 0; i < 4000; ++i)   // about 23 files' worth
            juce::Logger::writeToLog (juce::String (i) + " " + line);

        last = logger.getLogFile();
        EXPECT_NE (last, first);
        EXPECT_TRUE (last.loadFileAsString().contains ("3999 " + line));
    }

    const auto files = logFolder().findChildFiles (juce::File::findFiles, false, "*");
    EXPECT_EQ (files.size(), MaronelLogger::numFilesToKeep);
    EXPECT_FALSE (first.existsAsFile());
    EXPECT_TRUE (last.existsAsFile());
    EXPECT_TRUE (logFolder().getChildFile ("MDM_Log_err.txt").existsAsFile()) << "the run's standard error was removed";

    for (const auto& file : files)
        EXPECT_LE (file.getSize(), cap + 200) << file.getFileName();

    // Every full file names the next, which is kept too: it is newer.
    int full = 0;

    for (const auto& file : files)
    {
        if (file == last || file.getFileName() == "MDM_Log_err.txt")
            continue;

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        lines.removeEmptyStrings();
        const auto next = lines[lines.size() - 1].fromFirstOccurrenceOf ("Log continues in ", false, false);
        EXPECT_TRUE (next.startsWith ("MDM_Log_") && file.getSiblingFile (next).existsAsFile()) << lines[lines.size() - 1];
        ++full;
    }

    EXPECT_EQ (full, MaronelLogger::numFilesToKeep - 2);
}

TEST_F (LoggerFixture, LogAndStandardErrorFilesAreTheUsersAlone)
{
    ASSERT_TRUE (logFolder().createDirectory());
    const auto errFile = logFolder().getChildFile ("MDM_Log_err.txt");
    ASSERT_TRUE (errFile.replaceWithText ("an earlier run's"));
    ASSERT_EQ (::chmod (errFile.getFullPathName().toRawUTF8(), 0644), 0);

    juce::File logFile;

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "banner", 4096);
        logFile = logger.getLogFile();

        for (int i = 0; i < 100; ++i)
            juce::Logger::writeToLog ("line " + juce::String (i) + " of a run that goes on to a second file");
    }

    for (const auto& file : logFolder().findChildFiles (juce::File::findFiles, false, "*"))
    {
        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u) << file.getFileName();
    }

    EXPECT_GE (logFolder().getNumberOfChildFiles (juce::File::findFiles), 3) << "the log went on in a second file";
}

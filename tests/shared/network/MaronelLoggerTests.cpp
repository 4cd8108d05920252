#include "shared/network/logging/MaronelLogger.h"
#include "shared/network/logging/StandardErrorLog.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    EXPECT_EQ (logFolder().getChildFile ("MDM_Log_err-previous.txt").loadFileAsString(), "first run error\n") << "the previous run's is kept";
}

// Each program keeps its own runs, newest first, and never touches another program's files.
TEST_F (LoggerFixture, KeepsThisProgramsNewestRunsAndEveryFileOfAnotherProgram)
{
    ASSERT_TRUE (logFolder().createDirectory());
    const auto now = juce::Time::getCurrentTime();
    juce::Array<juce::File> older, others;

    // More earlier runs of this program than it keeps, and a few of the other program's.
    for (int i = 0; i < MaronelLogger::maximumRunsPerProgram + 5; ++i)
    {
        auto file = logFolder().getChildFile ("TAVRA_Log_2020-01-01_00-00-" + juce::String (i).paddedLeft ('0', 2) + ".txt");
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::hours (100 - i)));
        older.add (file);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto file = logFolder().getChildFile ("MDM_Log_2019-01-01_00-00-0" + juce::String (i) + ".txt");
        ASSERT_TRUE (file.replaceWithText ("the server's"));
        ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::days (300)));
        others.add (file);
    }

    juce::File current;

    {
        MaronelLogger logger ("com.maronel.tavra", "TAVRA_Log_", "banner");
        current = logger.getLogFile();
    }

    EXPECT_TRUE (current.existsAsFile());

    // The run of now and the newest earlier ones, as many runs as are kept.
    for (int i = 0; i < older.size(); ++i)
        EXPECT_EQ (older[i].existsAsFile(), i >= older.size() - (MaronelLogger::maximumRunsPerProgram - 1)) << older[i].getFileName();

    for (const auto& file : others)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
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

// A program that logs without end (a peer it cannot stop, a device failing) keeps the start of the run
// and its newest files, within the cap, and the user's earlier sessions are still there.
TEST_F (LoggerFixture, ARunThatLogsWithoutEndKeepsItsStartItsNewestFilesAndTheEarlierSessions)
{
    constexpr juce::int64 cap = 16 * 1024;
    const auto line = juce::String::repeatedString ("x", 90);
    ASSERT_TRUE (logFolder().createDirectory());
    juce::Array<juce::File> sessions;

    for (int i = 0; i < 5; ++i)
    {
        sessions.add (logFolder().getChildFile ("MDM_Log_2020-01-0" + juce::String (i + 1) + "_10-00-00.txt"));
        ASSERT_TRUE (sessions.getLast().replaceWithText ("an earlier session, a few lines long"));
    }

    juce::File first, last;

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "banner", cap);
        first = logger.getLogFile();

        for (int i = 0; i < 4000; ++i)   // about 23 files' worth
            juce::Logger::writeToLog (juce::String (i) + " " + line);

        last = logger.getLogFile();
        EXPECT_NE (last, first);
        EXPECT_TRUE (last.loadFileAsString().contains ("3999 " + line));
    }

    const auto files = logFolder().findChildFiles (juce::File::findFiles, false, "MDM_Log_2*.txt");
    EXPECT_EQ (files.size(), MaronelLogger::maximumFilesPerRun + sessions.size());
    EXPECT_TRUE (first.existsAsFile()) << "the start of the run";
    EXPECT_TRUE (first.loadFileAsString().contains ("0 " + line));
    EXPECT_TRUE (last.existsAsFile());
    EXPECT_TRUE (logFolder().getChildFile ("MDM_Log_err.txt").existsAsFile()) << "the run's standard error was removed";

    for (const auto& session : sessions)
        EXPECT_TRUE (session.existsAsFile()) << session.getFileName();

    juce::int64 total = 0;

    for (const auto& file : files)
    {
        EXPECT_LE (file.getSize(), cap + 200) << file.getFileName();
        total += file.getSize();
    }

    EXPECT_LE (total, MaronelLogger::maximumFilesPerProgram * cap);

    // Every full file names the next.
    for (const auto& file : files)
    {
        if (file == last || sessions.contains (file))
            continue;

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        lines.removeEmptyStrings();
        EXPECT_TRUE (lines[lines.size() - 1].startsWith ("Log continues in MDM_Log_")) << lines[lines.size() - 1];
    }
}

// The server floods its log past every cap while the control program runs: the control program's
// current log, which it holds open, stays, with what it wrote, and its next lines go on in it.
TEST_F (LoggerFixture, TheControlProgramsLogIsKeptThroughAServerLogFlood)
{
    MaronelLogger control ("com.maronel.tavra", "TAVRA_Log_", "control");
    const auto controlLog = control.getLogFile();
    juce::Logger::writeToLog ("the control program's first line");
    ASSERT_TRUE (controlLog.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1))) << "it started earlier";

    {
        MaronelLogger server ("com.maronel.tavra", "MDM_Log_", "server", 4096);

        for (int i = 0; i < 3000; ++i)
            juce::Logger::writeToLog ("flood line " + juce::String (i) + " of a run that fills file after file");
    }

    juce::Logger::setCurrentLogger (nullptr);
    ASSERT_TRUE (controlLog.existsAsFile());
    EXPECT_TRUE (controlLog.loadFileAsString().contains ("the control program's first line"));
    EXPECT_EQ (control.getLogFile(), controlLog);
}

// A library warns on standard error without end (the renderer link's loggers at each DNS-SD answer with
// a bad host name): the captured file holds the first of each kind and the counts.
TEST_F (LoggerFixture, AStandardErrorFedByALibrarysWarningsStaysBoundedAndCountsThem)
{
    const auto errFile = logFolder().getChildFile ("MDM_Log_err.txt");

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "banner");

        for (int i = 0; i < 20000; ++i)
            std::fprintf (stderr, "2026-12-26 10:00:%02d WARN  Dolby.DNS - dnsServiceResolveReply with a host that is not a host name: evil-%d-%s\n",
                          i % 60, i, std::string (200, 'h').c_str());

        std::fflush (stderr);
    }

    const auto text = errFile.loadFileAsString();
    EXPECT_LT (errFile.getSize(), 4096) << text.substring (0, 2000);
    EXPECT_TRUE (text.contains ("evil-0-")) << "the first is written";

    // Writing never waits for the reader: what a full pipe could not take is dropped, and said to be.
    const juce::String summary (" more lines like \"WARN  Dolby.DNS - dnsServiceResolveReply with a host that is not a host name\"");
    const auto counted = text.upToFirstOccurrenceOf (summary, false, false).fromLastOccurrenceOf ("... ", false, false).getIntValue();
    EXPECT_TRUE (text.contains (summary)) << text;
    EXPECT_GT (counted, 0);
    EXPECT_LE (counted, 19999);

    if (counted < 19999)
    {
        EXPECT_TRUE (text.contains ("Standard error: its reader was behind and a library's writes were dropped")) << text;
    }

    // Lines of ever new kinds are bounded by the file's cap.
    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "banner");

        for (int i = 0; i < 30000; ++i)
            std::fprintf (stderr, "kind %s: %s\n", juce::String::toHexString (i * 7919).toRawUTF8(), std::string (100, 'v').c_str());

        std::fflush (stderr);
    }

    EXPECT_LT (errFile.getSize(), shared::StandardErrorLog::defaultMaximumSize + 4096);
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

    struct stat folderInfo {};
    ASSERT_EQ (::stat (logFolder().getFullPathName().toRawUTF8(), &folderInfo), 0);
    EXPECT_EQ (folderInfo.st_mode & 0777, 0700u) << "nobody else lists the runs";
}

// Someone removes the file being written: the next line does not make it anew (with the mode of the
// moment), it goes to the file the logger holds.
TEST_F (LoggerFixture, ALineAfterTheCurrentFileWasRemovedMakesNoNewFile)
{
    MaronelLogger logger ("com.maronel.tavra", "TAVRA_Log_", "banner");
    const auto file = logger.getLogFile();
    ASSERT_TRUE (file.deleteFile());

    juce::Logger::writeToLog ("after the removal");
    EXPECT_FALSE (file.exists());
    juce::Logger::setCurrentLogger (nullptr);
}

// Someone with a hand in the folder plants a FIFO where standard error's file goes: opening it for
// writing would wait for a reader for ever. The logger refuses it, says so, and the program goes on.
TEST_F (LoggerFixture, AFifoInPlaceOfTheStandardErrorFileIsRefusedWithoutWaiting)
{
    ASSERT_TRUE (logFolder().createDirectory().wasOk());
    const auto fifo = logFolder().getChildFile ("MDM_Log_err.txt");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A reader for the FIFO only if the logger got stuck opening it, so that the test ends either way.
    std::atomic<bool> started { false }, stuck { false };
    std::thread watchdog ([&]
    {
        tavra::test::waitUntil ([&] { return started.load(); });

        if (! started)
        {
            stuck = true;

            if (const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
        }
    });

    juce::File logFile;
    juce::String problem;

    {
        MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "banner");
        started = true;
        logFile = logger.getLogFile();
        problem = logger.getProblem();
    }

    watchdog.join();
    EXPECT_FALSE (stuck) << "the logger waited in opening the FIFO";
    EXPECT_EQ (problem, "the standard-error log " + fifo.getFullPathName() + " is not a plain file");
    EXPECT_TRUE (logFile.loadFileAsString().contains (problem + ": standard error is not kept"));
}

// A log folder left by another account (root, from a run with sudo) gives no log: the run says why,
// rather than running without a word.
TEST_F (LoggerFixture, ALogFolderOfAnotherUserIsRefusedWithTheRuntimeFoldersMessage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";

    ASSERT_TRUE (logFolder().createDirectory().wasOk());
    ASSERT_EQ (::chown (logFolder().getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ (::chmod (logFolder().getFullPathName().toRawUTF8(), 0755), 0);

    MaronelLogger logger ("com.maronel.tavra", "MDM_Log_", "banner");
    EXPECT_EQ (logger.getProblem(), logFolder().getFullPathName()
                                        + " is not a folder of this user's alone (another owner, access for others, or a link): remove it");
    EXPECT_EQ (logger.getLogFile(), juce::File());
    EXPECT_EQ (logFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

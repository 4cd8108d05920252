#include "platform/CrashHandler.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
    [[noreturn]] void crashWithLog (const juce::File& logFile, int signal)
    {
        static juce::FileLogger logger (logFile, "crash test", 0);
        juce::Logger::setCurrentLogger (&logger);
        tavra::platform::installCrashHandler ("MDM crashed!");
        std::raise (signal);
        std::_Exit (0);
    }
}

TEST (CrashHandler, AFatalSignalLeavesTheCrashLineAndAStackTraceInTheLog)
{
    // Forked without a new start, so that the child writes the file this test reads.
    GTEST_FLAG_SET (death_test_style, "fast");

    for (int signal : { SIGSEGV, SIGABRT })
    {
        tavra::test::TemporaryFolder folder;
        const auto logFile = folder.getChildFile ("crash.log");

        EXPECT_EXIT (crashWithLog (logFile, signal), ::testing::KilledBySignal (SIGKILL), "");

        const auto log = logFile.loadFileAsString();
        EXPECT_TRUE (log.contains ("MDM crashed!")) << log;
        // The backtrace follows, down through the call that raised the signal.
        const auto trace = log.fromFirstOccurrenceOf ("MDM crashed!", false, false);
        EXPECT_TRUE (trace.contains ("raise") || trace.contains ("gsignal")) << log;
        EXPECT_GT (juce::StringArray::fromLines (trace.trim()).size(), 3) << log;
    }
}

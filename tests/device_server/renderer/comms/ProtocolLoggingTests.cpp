/*
 * Checks the loggers from the call to the output that receives the line. A Logger is a handle on a
 * record that the registry keeps by name, and tests change that record's output or level through
 * the registry while handles to it exist. Lines are caught as text, through a callback, or on
 * redirected standard error. Two tests log from several threads at once, to show that lines stay
 * whole and that callers are not held up.
 */
#include "device_server/renderer/comms/logging/Logger.h"
#include "device_server/renderer/comms/logging/StrOutput.h"
#include "platform/StandardErrorRedirection.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

using namespace Dolby::Comms_Logging;

namespace
{
    /** Points a fresh logger name at an output for the test's length. */
    struct RoutedLogger
    {
        // The registry is given a bare pointer, so the output must be declared before its route:
        // locals are destroyed in reverse order, and the route is then cleared while the output
        // still exists.
        RoutedLogger (const std::string& name, Output& output) : name (name)
        {
            LoggerRegistry::instance().setOutput (name, &output);
        }

        ~RoutedLogger()     { LoggerRegistry::instance().setOutput (name, nullptr); }

        std::string name;
    };
}

TEST (ProtocolLogging, OnlyWarningsAndWorseAreWrittenInTheLineFormat)
{
    StrOutput output;
    RoutedLogger route ("test_levels", output);
    Logger logger ("test_levels");

    logger.debug ("not written");
    logger.info ("not written either");
    logger.warn ("Unsuccessful socket creation: ", "Too many open files ", 24);
    logger.error ("second");

    const auto text = output.getText();
    // The match covers the whole text, so a debug or info line would fail it. WARN takes two
    // spaces to line up with ERROR, and the message parts are joined with nothing between them.
    const std::regex line (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d WARN  test_levels - Unsuccessful socket creation: Too many open files 24
\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ERROR test_levels - second
)");
    EXPECT_TRUE (std::regex_match (text, line)) << text;
}

TEST (ProtocolLogging, HandlesOfOneNameShareTheirRecord)
{
    Logger first ("test_shared");
    Logger second ("test_shared");
    Logger other ("test_other");

    EXPECT_TRUE (first.sharesRecordWith (second));
    EXPECT_FALSE (first.sharesRecordWith (other));

    // The level is set after the handles were made, so the second one sees it only by reading the
    // shared record.
    LoggerRegistry::instance().setLevel ("test_shared", Level::debug);
    EXPECT_TRUE (second.isEnabled (Level::debug));
    EXPECT_FALSE (other.isEnabled (Level::debug));
}

TEST (ProtocolLogging, LinesFromTwoThreadsNeverMix)
{
    StrOutput output;
    RoutedLogger route ("test_threads", output);
    Logger logger ("test_threads");

    auto writeMany = [&] (char c)
    {
        const std::string part (40, c);

        for (int i = 0; i < 500; ++i)
            logger.warn (part, part, part);
    };

    std::thread a (writeMany, 'a');
    std::thread b (writeMany, 'b');
    a.join();
    b.join();

    std::istringstream lines (output.getText());
    std::string line;
    int count = 0;

    while (std::getline (lines, line))
    {
        ++count;
        // The prefix ends at the first " - ", since the date's hyphens have no spaces around them.
        // What remains must be three parts of 40 equal letters, 120 in all.
        const auto message = line.substr (line.find (" - ") + 3);
        EXPECT_TRUE (message == std::string (120, 'a') || message == std::string (120, 'b')) << line;
    }

    EXPECT_EQ (count, 1000);
}

TEST (ProtocolLogging, LoggingFromInsideACallbackIsRefused)
{
    std::string refusal;
    std::vector<std::string> messages;
    // Filled in once the logger exists, which is after the callback is written. The callback reads
    // it when called, so it must be set before the first warn.
    Logger* inner = nullptr;

    CallbackOutput output ([&] (int level, std::time_t, const std::string& name, const std::string& message)
    {
        messages.push_back (std::string (levelWord (level)) + name + ":" + message);

        try
        {
            inner->warn ("from the callback");
        }
        catch (const std::runtime_error& e)
        {
            refusal = e.what();
        }
    });

    RoutedLogger route ("test_callback", output);
    Logger logger ("test_callback");
    inner = &logger;

    logger.warn ("outer");
    logger.warn ("after");

    EXPECT_EQ (refusal, "You are logging from inside a Dolby::Logging callback. This is illegal. "
                        "Please refrain from using the callback mechanism.");
    // The refused inner lines never reach the callback, and the second outer line shows that a
    // refusal does not outlast the call. The level word brings its own padding.
    EXPECT_EQ (messages, (std::vector<std::string> { "WARN  test_callback:outer", "WARN  test_callback:after" }));
}

// Standard error's reader stalls (its log file on a hung disk) while discovery warns without end: the
// loggers' threads go on, what does not fit is dropped, and nothing waits for the pipe.
TEST (ProtocolLogging, LoggersOnStandardErrorNeverWaitForAStalledReader)
{
    std::atomic<bool> released { false };
    std::atomic<int> stalled { 0 };
    tavra::platform::StandardErrorRedirection redirection ([&] (const juce::String&)
    {
        if (! released)
        {
            ++stalled;
            tavra::test::waitUntil ([&] { return released.load(); }, 120000);
        }
    });

    ASSERT_TRUE (redirection.isActive());
    Logger logger ("test_stalled_reader"); // the default output: standard error
    logger.warn ("the line the reader stalls on");
    ASSERT_TRUE (tavra::test::waitUntil ([&] { return stalled > 0; }));

    std::atomic<int> done { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&]
        {
            for (int n = 0; n < 5000; ++n)
                logger.warn ("dnsServiceResolveReply with a host that is not a host name: ", std::string (100, 'h'));

            ++done;
        });

    // Taken before the reader is released: afterwards even threads that had been blocked would
    // finish, and the result would prove nothing. The reader's own limit of 120 seconds outlasts
    // these 20.
    const auto noneWaited = tavra::test::waitUntil ([&] { return done == 4; }, 20000);
    released = true;

    for (auto& thread : threads)
        thread.join();

    EXPECT_TRUE (noneWaited) << "a logging thread waited for the stalled reader";
    EXPECT_GT (tavra::platform::StandardErrorRedirection::getNumBytesDropped(), 0);
}

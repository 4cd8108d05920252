/*
 * Writes to standard error while a redirection is active and watches which lines its callback
 * receives. The callback runs beside the test's thread, so the collected lines are guarded by a
 * mutex and the flags are atomic. One test holds the callback up, floods the stream and then lets
 * it go; the other makes the callback throw once.
 */
#include "platform/StandardErrorRedirection.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using tavra::platform::StandardErrorRedirection;
using tavra::test::waitUntil;

namespace
{
    /** The lines the redirection hands over; the first one stalls the reader until release(). */
    struct Lines
    {
        void add (const juce::String& line)
        {
            // Holds up each line that arrives while released is false. The limit of 120000 ms
            // frees the reader even if a test never releases it.
            if (! released)
            {
                ++stalled;
                waitUntil ([this] { return released.load(); }, 120000);
            }

            // Taken only after the wait, so that contains() is not blocked by a stalled reader.
            const std::scoped_lock sl (lock);
            lines.add (line);
        }

        bool contains (const juce::String& start)
        {
            const std::scoped_lock sl (lock);
            return std::any_of (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.startsWith (start); });
        }

        std::atomic<bool> released { true };
        std::atomic<int> stalled { 0 };
        std::mutex lock;
        juce::StringArray lines;
    };
}

TEST (StandardErrorRedirection, AStalledReaderUnderAFloodOfLinesBlocksNoThreadThatWritesAndTheDropsAreToldAfterwards)
{
    // Declared before the redirection, whose callback refers to it, and so destroyed after it.
    Lines lines;
    lines.released = false;
    StandardErrorRedirection redirection ([&] (const juce::String& line) { lines.add (line); });
    ASSERT_TRUE (redirection.isActive());

    std::fputs ("the line the reader stalls on\n", stderr);
    ASSERT_TRUE (waitUntil ([&] { return lines.stalled > 0; }));

    // Far more than the pipe holds, through stdio as libraries write and through the counted writer.
    std::atomic<int> done { 0 };
    std::vector<std::thread> writers;
    // With its line end each line is 100 bytes: 4 threads with 10000 lines each write 4,000,000
    // bytes, while a Linux pipe holds 65,536 by default.
    const std::string line (99, 'x');

    for (int i = 0; i < 4; ++i)
        writers.emplace_back ([&, i]
        {
            for (int n = 0; n < 10000; ++n)
            {
                if (i % 2 == 0)
                    std::fprintf (stderr, "%s\n", line.c_str());
                else
                    StandardErrorRedirection::write ((line + "\n").data(), line.size() + 1);
            }

            ++done;
        });

    // Kept and checked only after the joins: leaving the test with a thread still joinable would
    // end the program. Releasing the reader first lets a blocked writer finish, so that join()
    // returns.
    const auto noneBlocked = waitUntil ([&] { return done == 4; }, 20000);
    lines.released = true;

    for (auto& writer : writers)
        writer.join();

    EXPECT_TRUE (noneBlocked) << "a writer waited for the stalled reader";
    EXPECT_GT (StandardErrorRedirection::getNumBytesDropped(), 0);

    std::fputs ("after the flood\n", stderr);
    EXPECT_TRUE (waitUntil ([&] { return lines.contains ("after the flood"); }));
    // Not waited for: the notice about the dropped bytes has to come no later than the first line
    // after the flood.
    EXPECT_TRUE (lines.contains ("Standard error: its reader was behind and "));
}

TEST (StandardErrorRedirection, AReaderWhoseCallbackFailsIsStartedAgain)
{
    Lines lines;
    std::atomic<int> calls { 0 };
    StandardErrorRedirection redirection ([&] (const juce::String& line)
    {
        if (++calls == 1)
            throw std::runtime_error ("the log could not be written");

        lines.add (line);
    });

    ASSERT_TRUE (redirection.isActive());
    std::fputs ("the line that fails\n", stderr);
    // Makes sure the failing call has begun before the later line is written.
    ASSERT_TRUE (waitUntil ([&] { return calls > 0; }));

    std::fputs ("a later line\n", stderr);
    EXPECT_TRUE (waitUntil ([&] { return lines.contains ("a later line"); }));
}

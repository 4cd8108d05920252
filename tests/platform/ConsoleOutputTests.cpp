/*
 * Captures the process's stdout and stderr and checks that a line lands on the stream asked for
 * with one line end added, and that lines stay whole when four threads write at once.
 */
#include "platform/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using tavra::platform::ConsoleStream;
using tavra::platform::writeConsoleLine;

TEST (ConsoleOutput, EachLineGoesToItsStreamWithALineEnd)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    writeConsoleLine ("**** DEVICE ADDED **** COUNT: 1");
    writeConsoleLine ("failed to claim interface err: LIBUSB_ERROR_BUSY", ConsoleStream::standardError);
    writeConsoleLine ("Removing device:\n\tTAVRA Mini");
    const auto error = testing::internal::GetCapturedStderr();
    const auto output = testing::internal::GetCapturedStdout();

    EXPECT_EQ (output, "**** DEVICE ADDED **** COUNT: 1\nRemoving device:\n\tTAVRA Mini\n");
    EXPECT_EQ (error, "failed to claim interface err: LIBUSB_ERROR_BUSY\n");
}

TEST (ConsoleOutput, LinesFromSeveralThreadsNeverInterleave)
{
    // The lines are all alike, so the order of the threads does not matter: 4 threads with 50
    // lines give 200, and a split line would break the pattern.
    const std::string line (200, 'x');
    testing::internal::CaptureStdout();
    {
        // The jthreads join when this block ends, so the capture is read after the last write.
        std::vector<std::jthread> writers;

        for (int t = 0; t < 4; ++t)
            writers.emplace_back ([&] { for (int i = 0; i < 50; ++i) writeConsoleLine (line); });
    }
    const auto output = testing::internal::GetCapturedStdout();

    std::string expected;

    for (int i = 0; i < 200; ++i)
        expected += line + "\n";

    EXPECT_EQ (output, expected);
}

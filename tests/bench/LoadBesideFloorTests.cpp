#include "bench/BenchLoadBesideFloor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tavra::bench::FloorThread;
using tavra::bench::LoadBesideFloor;

// A program at rest starts and ends threads of its own (a connection's reader and writer): they are part of
// what it costs, and the stretch they come and go in keeps every sample.
TEST (LoadBesideFloor, AThreadThatEndsInTheStretchLosesNoSample)
{
    FloorThread floor;
    std::atomic<bool> started { false }, measured { false };
    std::thread stays ([&] { while (! measured) std::this_thread::sleep_for (std::chrono::milliseconds (20)); });
    std::thread shortLived ([&]
    {
        started = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    });

    while (! started)
        std::this_thread::yield();

    const auto stretch = LoadBesideFloor::measure (floor, { (int) ::getpid() }, 2);
    shortLived.join();
    measured = true;
    stays.join();

    EXPECT_TRUE (stretch.lost.empty()) << stretch.lost.front();
    EXPECT_EQ (stretch.samplesTaken, stretch.samplesPlanned);
}

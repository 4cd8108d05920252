#pragma once

// What each program's threads may wake at rest, as the design needs it: the budgets the idle benchmarks
// judge their counts against (bench/BenchIdleGoals.h), and the tests play regressions against.

#include "bench/BenchIdleGoals.h"

namespace tavra::bench::budgets
{
    using Allowance = WakeupAllowance;

    /** A link at rest waits on its socket, queue or signal and wakes for nothing. Half a wake-up a second
        leaves room for a stray one in a stretch, and none for a link that polls once a second or more.
    */
    inline constexpr double linkAtRest = 0.5;

    /** The device server's threads that wait for a peer or a change: its links, its discovery and
        advertising, the tree's flush, the USB event threads, the single-instance and signal watchers.
    */
    inline const std::vector<std::string> serverLinkThreads {
        "Renderer Link", "Renderer Send", "Renderer Dial", "DolblyARCDiscov", "IPC connection", "IPC writer", "JUCE IPC server",
        "UDPServer Threa", "Network Adverti", "Tree flush", "libusb_event", "UsbDevicesImpl", "Single instance", "Signal watcher"
    };

    /** The same in a client program (the control program, the Stream Deck plug-in): its link to the server. */
    inline const std::vector<std::string> clientLinkThreads {
        "IPC connection", "IPC writer", "JUCE IPC server", "Server Discover", "Local server re", "Tree flush", "Single instance", "Signal watcher"
    };

    /** What the 5 ms polling needs: 200 wake-ups a second (PollingTimer::intervalMs), as the floor has
        them on a machine that lets it. Not the floor's own count: on a loaded machine the floor skips the
        sleeps it is late for, where the polling starts its grid again after a stall.
    */
    inline constexpr double pollingWakeups = 200.0;

    /** The 5 ms polling of a device: its 200 a second, and room for the meter cache's freshness checks
        (2 a second) and a lock taken on a busy machine; a polling thread woken twice as often is far out.
    */
    inline Allowance pollingOfOneDevice()
    {
        return { "the 5 ms polling", { "Polling Timer" }, 0.0, 0.0, pollingWakeups + 20.0,
                 "\"Polling Timer\": the 5 ms polling's 200/s, + 20/s for the meter cache's freshness checks" };
    }

    /** The server's message thread at rest wakes for the meters' keep-alive once a second (0.93/s
        measured): 3/s leaves room for a timer that comes due in the stretch, and none for one that runs
        while nothing changes.
    */
    inline constexpr double serverMessageThreadAtRest = 3.0;

    /** A server's threads that no other allowance names (the timers' deadline thread, the libraries'
        own) wake about once a second together (1/s measured): twice that, and no more.
    */
    inline constexpr double otherThreadsAtRest = 2.0;

    /** MaronelDeviceManager with a TAVRA and its clients at rest (meters silent, nothing moving). */
    inline WakeupBudget serverAtRest()
    {
        return {
            pollingOfOneDevice(),
            { "the message thread", { Allowance::mainThread }, 0.0, 0.0, serverMessageThreadAtRest,
              "its timers sleep until due; the meters' keep-alive once a second, + 2/s for a timer that comes due: a 5 Hz timer is far out" },
            { "the links at rest", serverLinkThreads, 0.0, 0.0, linkAtRest, "each waits on its socket or queue: none" },
            { "every other thread", { Allowance::otherThreads }, 0.0, 0.0, otherThreadsAtRest,
              "the timers' deadline thread and the libraries' own, about one a second together, + 1/s" },
        };
    }

    /** MaronelDeviceManager with a TAVRA whose levels move while clients take its meters. */
    inline WakeupBudget serverSendingMeters()
    {
        return {
            { "the 5 ms polling", { "Polling Timer" }, 0.0, 0.0, pollingWakeups + 220.0,
              "\"Polling Timer\": the 5 ms polling's 200/s, + its reads of the two meter banks every second tick, each changed one a round trip to the "
              "simulated devices' owner (up to 200/s), + 20/s" },
            { "the message thread", { Allowance::mainThread }, 0.0, 0.0, 25.0,
              "a meter frame every 90 ms (11.1/s) sent to the clients, its timers, and a keep-alive" },
            { "the links", serverLinkThreads, 0.0, 0.0, 10.0,
              "the sending thread writes each frame to every socket: a writer wakes only for a full socket" },
            { "every other thread", { Allowance::otherThreads }, 0.0, 0.0, 10.0,
              "the timers' deadline thread and the libraries' own, about one a second each" },
        };
    }

    /** TAVRA Control bound, at rest, its window shown, beside an empty JUCE window (the reference). */
    inline WakeupBudget controlProgramAtRest()
    {
        return {
            { "JUCE's timer thread", { "JUCE Timer" }, 0.0, 1.05, 0.0,
              "\"JUCE Timer\": the empty window's, which wakes every window at the display's refresh rate, + 5 %: the two match "
              "to 1/s, and a timer of the program's own at 20/s is beyond it" },
            { "the message thread", { Allowance::mainThread }, 0.0, 1.0, 5.0,
              "the empty window's refreshes, + 5/s: no timer of its own runs while nothing changes" },
            { "the meters' receiver", { "UDPServer Threa" }, 0.0, 0.0, 2.0,
              "\"UDPServer Thread\": the server's keep-alive frame once a second" },
            { "the link to the server", clientLinkThreads, 0.0, 0.0, linkAtRest, "each waits on its socket: none" },
            { "every other thread", { Allowance::otherThreads }, 0.0, 1.0, 5.0, "the empty window's, + 5/s" },
        };
    }

    /** TAVRAControlSD with its key shown, at rest. */
    inline WakeupBudget streamDeckPluginAtRest()
    {
        return {
            { "the message thread", { Allowance::mainThread }, 0.0, 0.0, 2.0, "its timers sleep until due" },
            { "JUCE's timer thread", { "JUCE Timer" }, 0.0, 0.0, 1.0,
              "\"JUCE Timer\": none runs; the plug-in's timers sleep on a thread of their own while none is due" },
            { "the link to the server", clientLinkThreads, 0.0, 0.0, linkAtRest, "each waits on its socket: none" },
            { "every other thread", { Allowance::otherThreads }, 0.0, 0.0, 2.0, "its link to the Stream Deck host waits on its socket" },
        };
    }
}

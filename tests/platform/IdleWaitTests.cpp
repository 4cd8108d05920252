/*
 * Drives waitFor with local socket pairs and a signalling thread, to check what ends a wait and
 * what the result and the ready flags then say. The test watches end 0 of a pair and writes to or
 * closes end 1. State carries over between the waits of a test: a signal is used up by the wait it
 * ends, while unread data stays in the socket.
 */
#include "platform/NotificationEvent.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

using tavra::platform::NotificationEvent;
using WaitResult = NotificationEvent::WaitResult;

namespace
{
    /** Two connected stream sockets; closes what is still open. */
    struct SocketPair
    {
        SocketPair()    { EXPECT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0); }
        ~SocketPair()   { for (auto end : ends) if (end >= 0) ::close (end); }

        void send (int end)     { EXPECT_EQ (::write (ends[(size_t) end], "x", 1), 1); }
        // The slot goes back to -1, so that the destructor does not close the same number again,
        // which may by then belong to another file.
        void close (int end)    { ::close (std::exchange (ends[(size_t) end], -1)); }

        std::array<int, 2> ends { -1, -1 };
    };
}

TEST (NotificationEventWaitFor, SleepsWithoutALimitUntilSignalledFromAnotherThreadAndConsumesTheSignal)
{
    NotificationEvent event;
    SocketPair quiet;
    NotificationEvent::Watched watched { quiet.ends[0] };

    // Declared after the event it uses, so it is joined before the event is destroyed.
    std::jthread signaller ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (20)); event.signal(); });

    EXPECT_EQ (event.waitFor ({ &watched, 1 }), WaitResult::signalled);
    EXPECT_FALSE (watched.ready);

    // Consumed: the next wait runs into its limit.
    EXPECT_EQ (event.waitFor ({ &watched, 1 }, 10), WaitResult::timedOut);
}

TEST (NotificationEventWaitFor, SaysWhichDescriptorsAreReadyAndLetsUnreadDataNotWakeAWaitForAHangUp)
{
    NotificationEvent event;
    SocketPair reading, hangUp;
    // The `true` makes the second entry wait for a hang-up alone; the first waits for data.
    std::array<NotificationEvent::Watched, 2> watched { { { reading.ends[0] }, { hangUp.ends[0], true } } };

    EXPECT_EQ (event.waitFor (watched, 10), WaitResult::timedOut);

    reading.send (1);
    hangUp.send (1);
    EXPECT_EQ (event.waitFor (watched), WaitResult::descriptorReady);
    EXPECT_TRUE (watched[0].ready);
    EXPECT_FALSE (watched[1].ready);

    // Data waiting unread is no reason to wake; the peer's close is.
    const std::span<NotificationEvent::Watched> hangUpOnly (&watched[1], 1);
    EXPECT_EQ (event.waitFor (hangUpOnly, 10), WaitResult::timedOut);
    hangUp.close (1);
    EXPECT_EQ (event.waitFor (hangUpOnly), WaitResult::descriptorReady);
    EXPECT_TRUE (watched[1].ready);
}

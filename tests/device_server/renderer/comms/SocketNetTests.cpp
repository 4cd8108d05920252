/*
 * Runs real TCP sockets over loopback to check connecting, blocked reads, failed writes and who
 * closes a handle. Refused and timed-out connects throw the same ConnectError, so the tests read
 * the captured log to tell them apart. Client and server can share one thread, because the system
 * completes a connect from the listener's backlog before accept() is called.
 */
#include "device_server/renderer/comms/socket/Socket.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/renderer/CommsLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

using Dolby::Comms_Connection::Socket;

namespace
{
    using Clock = std::chrono::steady_clock;

    long long millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    }

    /** A port on this machine where nothing listens: bound, never listening. */
    struct ClosedPort
    {
        // Keeping the port bound for the object's lifetime stops another program from taking it
        // and listening there.
        ClosedPort()            { holder.bindLoopback(); }
        int port() const        { return holder.getLocalPort(); }
        Socket holder = Socket::tcp();
    };

    // F_GETFD changes nothing and fails on a closed descriptor. Numbers are reused, so ask before
    // anything else is opened, or a new descriptor may pass for the old one.
    bool handleIsOpen (Socket::Handle h)
    {
        return ::fcntl ((int) h, F_GETFD) != -1;
    }

    /** A listening socket on loopback and the connection it accepts. */
    struct LoopbackServer
    {
        LoopbackServer()
        {
            listener.bindLoopback();
            listener.listen (4);
        }

        Dolby::Comms::Address address() const    { return { "127.0.0.1", listener.getLocalPort() }; }

        Socket listener = Socket::tcp();
    };
}

TEST (RendererSocket, AConnectToAClosedPortIsRefusedWithinTheLimit)
{
    tavra::test::CommsLogCapture log ("connection_socket");
    ClosedPort closed;
    auto socket = Socket::tcp();

    const auto start = Clock::now();
    EXPECT_THROW (socket.connect ({ "127.0.0.1", closed.port() }, 500), Socket::ConnectError);
    EXPECT_LT (millisecondsSince (start), 500);

    // Refused, not timed out: the error the socket reports (ECONNREFUSED), not a time-out.
    EXPECT_TRUE (log.containsStart ("WARN  Unsuccessful socket select: Err code " + std::to_string (ECONNREFUSED)))
        << (log.getLines().empty() ? "" : log.getLines().front());
}

TEST (RendererSocket, AConnectThatGetsNoAnswerEndsAtTheLimit)
{
    tavra::test::CommsLogCapture log ("connection_socket");

    // A listener whose backlog is full leaves further connects unanswered.
    Socket server0 = Socket::tcp();
    server0.bindLoopback();
    server0.listen (0);
    // Connects that succeed are kept here, so their connections stay open while later ones are
    // tried.
    std::vector<Socket> filling;

    const auto start = [&]
    {
        // Even a backlog of 0 may let some connects through, so up to 16 are tried until one gets
        // no answer.
        for (int i = 0; i < 16; ++i)
        {
            auto s = Socket::tcp();
            s.setBlocking (false);
            // Taken anew for each attempt, so the time returned covers only the connect that
            // failed.
            const auto attempt = Clock::now();

            try
            {
                s.connect ({ "127.0.0.1", server0.getLocalPort() }, 300);
                filling.push_back (std::move (s));
            }
            catch (const Socket::ConnectError&)
            {
                return std::pair<bool, long long> { true, millisecondsSince (attempt) };
            }
        }

        return std::pair<bool, long long> { false, 0 };
    }();

    ASSERT_TRUE (start.first) << "every connect was accepted";
    // The limit is 300 ms: 10 ms of slack below it, and a wide margin above for a busy machine.
    EXPECT_GE (start.second, 290);
    EXPECT_LT (start.second, 3000);
    EXPECT_TRUE (log.containsStart ("WARN  Unsuccessful socket select: Err code " + std::to_string (ETIMEDOUT)));
}

TEST (RendererSocket, AHostThatDoesNotResolveIsAnAddressError)
{
    tavra::test::CommsLogCapture log ("connection_socket");
    auto socket = Socket::tcp();
    // The .invalid top-level domain is reserved and has no hosts, so the lookup fails, and with
    // its own exception type instead of ConnectError.
    EXPECT_THROW (socket.connect ({ "no-such-host.invalid", 4826 }, 500), Socket::GetAddrInfoError);
    EXPECT_TRUE (log.containsStart ("WARN  Unsuccessful getaddrinfo: "));
}

TEST (RendererSocket, ABlockedReadEndsWhenAnotherThreadCloses)
{
    LoopbackServer server;
    auto client = Socket::tcp();
    client.connect (server.address(), 500);
    auto accepted = server.listener.accept();

    std::atomic<pid_t> readerThread { 0 };
    // Starts at 1 so that a read that never returned can't pass the check for 0 or less.
    std::atomic<long> result { 1 };
    std::atomic<bool> done { false };

    std::thread reader ([&]
    {
        char buffer[16];
        // The thread id is published only after this read has returned, so a sleep seen later
        // can't be the wait for this first byte.
        client.read (buffer, 1);
        readerThread = ::gettid();
        result = client.read (buffer, sizeof (buffer));
        done = true;
    });

    const char first = 'x';
    accepted.write (&first, 1);

    // The peer stays open and silent: once the reader sleeps in its second read, only the close on
    // this thread can end it.
    const auto sleeping = [&]
    {
        if (readerThread == 0)
            return false;

        std::ifstream stat ("/proc/self/task/" + std::to_string (readerThread.load()) + "/stat");
        std::string text;
        std::getline (stat, text);
        // The thread's name stands in parentheses and may contain one itself, so the last one is
        // sought. In "12 (reader) S 1" the three characters from there are ") S", the state of a
        // sleeping thread.
        const auto afterName = text.rfind (')');
        return afterName != std::string::npos && text.compare (afterName, 3, ") S") == 0;
    };

    ASSERT_TRUE (tavra::test::waitUntil (sleeping, 5000));
    client.close();
    EXPECT_TRUE (tavra::test::waitUntil ([&] { return done.load(); }, 5000));
    reader.join();
    // End of stream (0) and an error (negative) both count as ended.
    EXPECT_LE (result.load(), 0);
    EXPECT_FALSE (client.isValid());
}

TEST (RendererSocket, ASendToAClosedPeerFailsAndTheProcessLives)
{
    LoopbackServer server;
    auto client = Socket::tcp();
    client.connect (server.address(), 500);
    server.listener.accept().close();

    // SIGPIPE left at its default would end this test program.
    ASSERT_EQ (std::signal (SIGPIPE, SIG_DFL), SIG_DFL);

    const std::vector<char> data (65536, 'x');
    long result = 1;

    // The first write may succeed, since it only fills the send buffer. The closed peer's reset
    // arrives later and makes a following write fail, hence the repetition.
    EXPECT_TRUE (tavra::test::waitUntil ([&]
    {
        result = client.write (data.data(), data.size());
        return result < 0;
    }, 5000));
    EXPECT_LT (result, 0);
}

TEST (RendererSocket, HandlesAreClosedOnceAndReleasedOnesStayOpen)
{
    Socket::Handle h;

    {
        auto first = Socket::tcp();
        h = first.getHandle();
        Socket second (std::move (first));
        EXPECT_FALSE (first.isValid());
        EXPECT_EQ (second.getHandle(), h);
        EXPECT_TRUE (handleIsOpen (h));
    }

    // The second socket's destructor closed it at the end of the block.
    EXPECT_FALSE (handleIsOpen (h));

    {
        auto kept = Socket::tcp();
        h = kept.release();
        EXPECT_FALSE (kept.isValid());
    }

    // After release() the destructor leaves the handle alone and the caller has to close it.
    EXPECT_TRUE (handleIsOpen (h));
    ::close ((int) h);

    // Move-assignment closes what the target held.
    auto a = Socket::tcp();
    const auto held = a.getHandle();
    a = Socket();
    EXPECT_FALSE (handleIsOpen (held));
}

TEST (RendererSocket, TheLoopbackPairCarriesAByteFromTheSecondToTheFirst)
{
    auto [first, second] = Socket::makeLoopbackPair();
    const char wake = 'w';
    ASSERT_EQ (second.write (&wake, 1), 1);

    char received = 0;
    EXPECT_EQ (first.read (&received, 1), 1);
    EXPECT_EQ (received, 'w');
}

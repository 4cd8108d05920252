/*
 * Drives a connection as a state machine: callers change the state under the mutex and signal, and
 * run() does the connecting, reading and cleaning up on its own thread. Closing the socket is how
 * another thread ends a blocked read. The closing flag marks a requested close from the request
 * until the connection thread has finished its events, and waiters sleep on it. stop() waits for
 * run() to answer, so run() must be on another thread, and no event handler may call stop().
 */
#include "device_server/renderer/comms/connection/Client.h"

#include <chrono>
#include <exception>

namespace Dolby::Comms_Connection
{
    Client::Client() = default;
    Client::~Client() = default;

    Client::State Client::getState() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return state;
    }

    void Client::connect (const Dolby::Comms::Address& address, int timeoutMs)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (state != State::idle)
            return;

        pending = address;
        pendingTimeoutMs = timeoutMs;
        state = State::connectRequested;
        changed.notify_all();
    }

    void Client::disconnect()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);

            // A second caller does not wait for the close in progress; waitUntilDisconnected()
            // does that.
            if (state == State::disconnectRequested)
                return;

            if (state == State::connected || state == State::connectRequested)
            {
                state = State::disconnectRequested;
                closing = true;
                changed.notify_all();
            }
        }

        // Called without the mutex, because a goodbye goes out through write(), which locks it.
        const auto goodbyeSent = sendGoodbye();
        std::unique_lock<std::mutex> lock (mutex);

        if (goodbyeSent && changed.wait_for (lock, std::chrono::milliseconds (goodbyeWaitMs), [this] { return ! closing; }))
            return;

        // No goodbye to say, or the renderer did not answer it: closing here ends the blocked read.
        socket.close();
    }

    void Client::write (const void* data, std::size_t size)
    {
        // Held for the whole write, so frames from two threads cannot mix.
        const std::lock_guard<std::mutex> lock (mutex);
        socket.write (data, size);
        logger.debug ("write to socket successful");
    }

    void Client::waitUntilDisconnected()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return ! closing; });
    }

    void Client::stop()
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (state == State::stopped)
            return;

        if (state != State::idle)
        {
            // The connection is wound down before the stop is requested: endConnection() sets the
            // state to idle, which would wipe out a stopRequested set at this point and leave the
            // wait below without an answer.
            state = State::disconnectRequested;
            closing = true;
            socket.close();
            changed.notify_all();
            changed.wait (lock, [this] { return ! closing; });
        }

        state = State::stopRequested;
        changed.notify_all();
        changed.wait (lock, [this] { return state == State::stopped; });
    }

    void Client::run()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return state == State::connectRequested || state == State::disconnectRequested || state == State::stopRequested; });

            if (state == State::disconnectRequested)
            {
                // A disconnect overtook the connect request: no connection is made.
                state = State::idle;
                closing = false;
                changed.notify_all();
                continue;
            }

            if (state == State::stopRequested)
            {
                state = State::stopped;
                changed.notify_all();
                return;
            }

            // Copied under the lock, as the connect below runs without it.
            const auto address = pending;
            const auto timeoutMs = pendingTimeoutMs;
            int failure = 0;

            try
            {
                // Replaced under the lock, since disconnect() and stop() may close this socket
                // from another thread.
                socket = Socket::tcp();
            }
            catch (const std::exception&)
            {
                failure = connectionNotMade;
            }

            // Released for the connect, which may block, so that a disconnect or stop can get in
            // and close the socket.
            lock.unlock();

            if (failure == 0)
            {
                try
                {
                    socket.connect (address, timeoutMs);
                    socket.setSendTimeout (sendTimeoutMs);
                }
                catch (const Socket::GetAddrInfoError&)
                {
                    failure = hostNotResolved;
                }
                catch (const std::exception&)
                {
                    failure = connectionNotMade;
                }
            }

            if (failure != 0)
            {
                lock.lock();
                socket.close();
                // Idle before connectFailed(), so that the handler can already ask for a new
                // connect; closing is cleared only afterwards, so waiters return once the event is
                // over.
                state = State::idle;
                lock.unlock();

                connectFailed (failure);

                lock.lock();
                closing = false;
                changed.notify_all();
                continue;
            }

            lock.lock();
            // A disconnect or stop that came during the connect has closed the socket: the first read ends it.
            const auto stillWanted = state == State::connectRequested;

            if (stillWanted)
                state = State::connected;

            lock.unlock();

            // An attempt cancelled meanwhile gets no connected() and so sends no hello.
            if (stillWanted)
                connected();

            changed.notify_all();
            // Runs for a cancelled attempt too, because endConnection() is what returns the state
            // to idle and releases the waiters.
            readUntilClosed();
        }
    }

    void Client::readUntilClosed()
    {
        std::uint8_t buffer[65536];

        for (;;)
        {
            const auto received = socket.read (buffer, sizeof (buffer));

            // An error and an orderly close by the other side end the loop alike.
            if (received <= 0)
            {
                logger.info ("read from socket returned 0 (disconnected)");
                break;
            }

            try
            {
                // Whatever the handler throws is caught here, so it ends this connection and not
                // the thread.
                dataReceived (buffer, (std::size_t) received);
            }
            catch (const std::exception& e)
            {
                logger.warn ("closing the connection after a protocol error: ", e.what());
                break;
            }
            catch (...)
            {
                logger.warn ("closing the connection after a protocol error");
                break;
            }

            if (! dataHandled ((std::size_t) received))
            {
                logger.info ("closing the connection: its owner reads no more");
                break;
            }
        }

        endConnection();
    }

    void Client::endConnection()
    {
        bool requested;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            socket.close();
            // Read before the state is reset, as it alone tells a requested close from an
            // unexpected one.
            requested = state == State::disconnectRequested;
            state = State::idle;
        }

        // Called without the mutex, so the handler may use methods that lock it, and before
        // closing is cleared, so waitUntilDisconnected() does not return for a requested close
        // until the handler is done.
        disconnected (! requested);

        const std::lock_guard<std::mutex> lock (mutex);
        closing = false;
        changed.notify_all();
    }
}

#pragma once

#include "device_server/renderer/comms/logging/Logger.h"
#include "device_server/renderer/comms/socket/Address.h"
#include "device_server/renderer/comms/socket/Socket.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Dolby::Comms_Connection
{
    /** One TCP connection to a renderer with its own thread (run()): opens it when asked, hands up
        whatever arrives, writes frames whole, says goodbye and closes on request, and ends at stop().
        Requests from other threads reach the thread through one mutex and one condition variable;
        every event is called on the connection thread without the mutex held.
    */
    class Client
    {
    public:
        enum class State : int
        {
            idle = 0,
            disconnectRequested = 1,
            connected = 2,
            connectRequested = 3,
            stopped = 4,
            stopRequested = 5
        };

        /** connectFailed's codes. */
        static constexpr int hostNotResolved = 2;
        static constexpr int connectionNotMade = 3;

        /** A write that cannot go on for this long fails, so a renderer that stops reading holds nobody. */
        static constexpr int sendTimeoutMs = 2000;

        /** How long a goodbye waits for the renderer to close before the socket is closed here. */
        static constexpr int goodbyeWaitMs = 500;

        Client();
        virtual ~Client();

        /** Asks the thread to connect; ignored unless idle. */
        void connect (const Dolby::Comms::Address& address, int timeoutMs);

        /** Says goodbye when the protocol has one to say and waits up to goodbyeWaitMs for the renderer
            to close, else closes at once (not from the connection thread).
        */
        void disconnect();

        /** One write of all the bytes, serialised with other writers; lost when no connection is open. */
        void write (const void* data, std::size_t size);

        /** Returns once no requested close is in progress. */
        void waitUntilDisconnected();

        /** Closes any connection and ends the thread; returns once run() has left its loop. */
        void stop();

        /** The connection thread's body; returns after stop(). */
        void run();

        State getState() const;

    protected:
        virtual void connected() = 0;
        virtual void connectFailed (int code) = 0;
        virtual void disconnected (bool unexpected) = 0;
        virtual void dataReceived (const std::uint8_t* data, std::size_t size) = 0;

        /** After dataReceived has handled a read of that many bytes, before the next read: the owner may
            hold the next read back here until what this one brought has been used; false ends the
            connection (as unexpected).
        */
        virtual bool dataHandled (std::size_t size)     { return true; }

        virtual bool sendGoodbye()      { return false; }

    private:
        void readUntilClosed();
        void endConnection();

        Dolby::Comms_Logging::Logger logger { "connection_client" };
        Socket socket;
        mutable std::mutex mutex;
        std::condition_variable changed;
        State state = State::idle;
        Dolby::Comms::Address pending;
        int pendingTimeoutMs = 0;
        bool closing = false;

        Client (const Client&) = delete;
        Client& operator= (const Client&) = delete;
    };
}

#pragma once

#include "device_server/renderer/comms/items/MonitoringSpeakerLayout.h"
#include "device_server/renderer/comms/socket/Address.h"
#include "device_server/renderer/comms/socket/Socket.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavra::test
{
    /** A Dolby Atmos Renderer as far as its control protocol goes, on an ephemeral loopback port: it
        answers the hello with a client id (or what a test asks for), answers a subscription to the
        speaker layouts with its layout item, pushes updates, records every frame it receives, and
        misbehaves on demand. One connection at a time; a closed connection lets the next one in.
    */
    class FakeRenderer
    {
    public:
        using Clock = std::chrono::steady_clock;

        /** What the renderer says to a hello. */
        enum class HelloAnswer
        {
            clientId,           // "ClId"
            status,             // "ProE" with the status given
            nothing,            // never answers
            layoutFirst,        // a "Subd" of its layout before any client id
            clientIdTwice       // "ClId", then another
        };

        struct Frame
        {
            std::uint32_t type = 0;
            std::vector<std::uint8_t> bytes;
        };

        FakeRenderer();
        ~FakeRenderer();

        Dolby::Comms::Address getAddress() const;

        // Set before the client connects.
        void answerHelloWith (HelloAnswer answer, std::uint32_t status = 1);
        void delayAnswers (std::chrono::milliseconds delay);
        void setLayout (const Dolby::Comms::MonitoringSpeakerLayout& layout);
        void closeOnGoodbye (bool shouldClose);

        /** Whether a request to switch layouts is carried out and confirmed with an update ("Updd" of
            type 8), as the renderer does; off by default.
        */
        void confirmWrites (bool shouldConfirm);

        /** The active layouts asked for by write requests of type 8, in order. */
        std::vector<std::int32_t> getRequestedLayouts() const;

        /** Updated layouts ("Updd" of type 8) on the open connection. */
        void pushLayout (const Dolby::Comms::MonitoringSpeakerLayout& layout, std::uint32_t receivedStatus = 0);

        /** Raw bytes on the open connection, in pieces written apart with a pause between them. */
        void send (const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& pieceSizes = {});

        /** Closes the open connection without a word. */
        void closeConnection();

        /** Waits until the number of frames of the type received so far reaches the count. */
        bool waitForFrames (std::uint32_t type, std::size_t count = 1);

        /** Waits until the client has closed the connection it opened (or this side closed it). */
        bool waitForClose();

        /** Waits until a connection is open. */
        bool waitForConnection();

        std::vector<Frame> framesOf (std::uint32_t type) const;
        int getConnectionCount() const;

        /** When the last goodbye arrived and when the last connection ended. */
        std::optional<Clock::time_point> getGoodbyeTime() const;
        std::optional<Clock::time_point> getCloseTime() const;

    private:
        void serve();
        void readConnection();
        void answer (const Frame& frame);
        void write (const std::vector<std::uint8_t>& bytes);
        bool waitFor (const std::function<bool()>& condition);

        Dolby::Comms_Connection::Socket listener;
        std::pair<Dolby::Comms_Connection::Socket, Dolby::Comms_Connection::Socket> wake;
        Dolby::Comms_Connection::Socket connection;
        std::mutex writeMutex;

        mutable std::mutex mutex;
        std::condition_variable changed;
        HelloAnswer helloAnswer = HelloAnswer::clientId;
        std::uint32_t helloStatus = 1;
        std::chrono::milliseconds answerDelay { 0 };
        std::optional<Dolby::Comms::MonitoringSpeakerLayout> layout;
        bool closeAfterGoodbye = true;
        bool confirmWriteRequests = false;
        std::vector<std::int32_t> requestedLayouts;
        std::vector<Frame> received;
        int connections = 0;
        bool open = false;
        std::optional<Clock::time_point> goodbyeTime, closeTime;
        bool stopping = false;

        std::thread thread;
    };
}

#pragma once

#include "device_server/renderer/comms/items/MonitoringSpeakerLayout.h"
#include "device_server/renderer/comms/socket/Address.h"
#include "device_server/renderer/comms/socket/Socket.h"

#include <atomic>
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
        speaker layouts with its layout item, pushes updates, floods, records every frame it receives,
        and misbehaves on demand. One connection at a time; a closed connection lets the next one in.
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

        /** A layout item whose list clients may switch, with the layout at that position active. */
        static Dolby::Comms::MonitoringSpeakerLayout switchableLayout (std::vector<std::string> names, int active);

        /** An update of its layout ("Updd" of type 8), as pushLayout writes it. */
        static std::vector<std::uint8_t> layoutUpdate (const Dolby::Comms::MonitoringSpeakerLayout& layout,
                                                       std::uint32_t receivedStatus = 0);

        /** Frames written on the open connection as fast as a peer gone wrong writes them. */
        struct Flood
        {
            /** Written in turn, round and round. */
            std::vector<std::vector<std::uint8_t>> frames;

            /** Written once at the end, when not empty: what the flood leaves behind. */
            std::vector<std::uint8_t> last;

            /** At most this many frames a second, for this long (at least a batch of 64 KiB); a client
                that reads slower holds the writes back, as TCP does.
            */
            double framesPerSecond = 1.0e6;
            std::chrono::milliseconds duration { 1000 };
        };

        /** Starts the flood from a thread of its own (one flood at a time). */
        void startFlood (Flood flood);

        /** Waits until the flood has ended (its time is up and its last frame written, or the connection
            failed); the number of frames it wrote.
        */
        std::size_t waitForFloodEnd();

        /** True from startFlood until the flood has ended. */
        bool isFlooding() const noexcept        { return flooding; }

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
        void runFlood (const Flood& flood);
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

        std::thread thread, floodThread;
        std::atomic<bool> floodStopping { false }, flooding { false };
        std::atomic<std::size_t> floodWritten { 0 };
    };
}

#pragma once

#include "device_server/renderer/comms/client/Client.h"
#include "device_server/renderer/comms/client/ItemClient.h"
#include "device_server/renderer/comms/logging/Logger.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <semaphore>

namespace Dolby::Comms
{
    /** The client's state, its dispatch of received items and its send thread. */
    class Client::Impl : public ItemClient
    {
    public:
        /** Frames waiting for the send thread beyond this are dropped (with a warning). */
        static constexpr std::size_t maxQueuedFrames = 256;

        Impl (Comms::Client& owner, const ItemFactory& factory, const std::string& clientName);
        ~Impl() override;

        bool connectTo (const Address& address);
        int waitForStatus (int timeoutMs);
        void queueFrame (std::vector<std::uint8_t> frame);
        bool requestDisconnect();
        void waitUntilClosed();
        void stopAll();
        void RunSend();

        int getStatus() const;
        ConnectionState getConnectionState() const;

    protected:
        void handleUpdated (const ItemList& list, std::uint32_t tag, std::uint32_t receivedStatus) override;
        void handleSubscribed (const ItemList& list, std::uint32_t tag, std::uint32_t receivedStatus) override;
        void handleAccessError (std::uint32_t tag, std::uint32_t first, std::uint32_t second) override;
        void handleWriteInfo (std::uint32_t tag, std::uint32_t number, const std::vector<std::uint32_t>& values) override;
        void setStatus (int status) override;
        void connectionEnded (bool unexpected) override;
        bool dataHandled (std::size_t size) override;

    private:
        void dispatch (const ItemList& list, std::uint32_t receivedStatus);

        Comms::Client& owner;
        Dolby::Comms_Logging::Logger logger { "comms_client" };

        mutable std::mutex mutex;
        std::condition_variable changed;
        int status = 0;
        int attemptResult = 0;          // the status that ended the last connecting state
        ConnectionState state = ConnectionState::idle;
        std::uint64_t connection = 0;   // counts connect attempts, so a late goodbye never ends a newer one

        std::mutex queueMutex;
        std::deque<std::vector<std::uint8_t>> frames;
        std::uint64_t goodbyeFor = 0;   // the attempt whose goodbye is waiting, or 0
        std::counting_semaphore<> sendSignal { 0 };
        std::atomic<bool> sendStop { false };
    };
}

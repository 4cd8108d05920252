#pragma once

#include "device_server/renderer/comms/client/FrameReader.h"
#include "device_server/renderer/comms/client/ItemList.h"
#include "device_server/renderer/comms/connection/Client.h"
#include "device_server/renderer/comms/items/ItemFactory.h"

#include <atomic>
#include <string>
#include <vector>

namespace Dolby::Comms
{
    /** The message layer over the transport: cuts the received bytes into frames, reads each message
        and hands it on; writes the hello and the goodbye. Everything received is bounded: a frame
        longer than maxFrameBytes, a list of more items than its frame can hold, or anything else
        malformed is a ProtocolError, which closes the connection.
    */
    class ItemClient : public Dolby::Comms_Connection::Client
    {
    public:
        static constexpr std::size_t maxFrameBytes = 1u << 20;
        static constexpr std::uint32_t maxItemsPerList = 4096;

        ItemClient (const ItemFactory& factory, std::string clientName);

        bool hasClientId() const noexcept      { return clientIdReceived.load(); }

        /** The hello this client sends as soon as the connection stands. */
        static std::vector<std::uint8_t> helloFrame (const std::string& clientName);

    protected:
        // The transport's events.
        void connected() override;
        void connectFailed (int code) override;
        void disconnected (bool unexpected) override;
        void dataReceived (const std::uint8_t* data, std::size_t size) override;
        bool sendGoodbye() override;

        // What the implementation does with the messages.
        virtual void handleUpdated (const ItemList& list, std::uint32_t tag, std::uint32_t receivedStatus) = 0;
        virtual void handleSubscribed (const ItemList& list, std::uint32_t tag, std::uint32_t receivedStatus) = 0;
        virtual void handleAccessError (std::uint32_t tag, std::uint32_t first, std::uint32_t second) = 0;
        virtual void handleWriteInfo (std::uint32_t tag, std::uint32_t number, const std::vector<std::uint32_t>& values) = 0;
        virtual void setStatus (int status) = 0;

        /** The connection ended (the receive state is already cleared). */
        virtual void connectionEnded (bool unexpected) = 0;

        void writeFrame (const std::vector<std::uint8_t>& frame)  { write (frame.data(), frame.size()); }

    private:
        void handleFrame (const std::uint8_t* frame, std::size_t size);
        ItemList readItemList (FrameReader& reader);
        void clearReceived();

        const ItemFactory& factory;
        std::string clientName;
        std::atomic<bool> clientIdReceived { false };
        std::vector<std::uint8_t> received;
        std::size_t readPosition = 0;
    };
}

/*
 * Turns the received byte stream into messages: bytes collect in one buffer, whole frames are cut
 * from it, and each is parsed and passed to its handler. The hello goes out as soon as the
 * connection stands, and the client id must then arrive before any message other than a status.
 * That same flag decides whether a goodbye can be sent, and it is reset with the buffer when the
 * connection ends. Malformed input leaves here as a ProtocolError for the transport's read loop,
 * which closes the connection.
 */
#include "device_server/renderer/comms/client/ItemClient.h"
#include "device_server/renderer/comms/client/FrameWriter.h"
#include "device_server/renderer/comms/client/MessageType.h"

#include <algorithm>

namespace Dolby::Comms
{
    namespace
    {
        /** Status of a renderer that sent something else before its client id. */
        constexpr int statusUnexpectedFirstMessage = 6;
    }

    ItemClient::ItemClient (const ItemFactory& f, std::string name)
        : factory (f), clientName (std::move (name))
    {
    }

    std::vector<std::uint8_t> ItemClient::helloFrame (const std::string& name)
    {
        return FrameWriter (messages::hello).number (protocolVersion).number (1).number (1).number (0).text (name).finish();
    }

    void ItemClient::connected()
    {
        writeFrame (helloFrame (clientName));
    }

    void ItemClient::connectFailed (int code)
    {
        // The transport's codes are not statuses: hostNotResolved, which is 2, becomes status 3,
        // and any other code becomes 4.
        setStatus (code == hostNotResolved ? 3 : 4);
    }

    void ItemClient::disconnected (bool unexpected)
    {
        // Reset before connectionEnded() is told, so the next connection waits for its own client
        // id and does not inherit half a frame.
        clientIdReceived = false;
        clearReceived();
        connectionEnded (unexpected);
    }

    bool ItemClient::sendGoodbye()
    {
        // False makes disconnect() close the socket at once instead of waiting for an answer.
        if (! clientIdReceived)
            return false;

        writeFrame (FrameWriter (messages::goodbye).finish());
        return true;
    }

    void ItemClient::clearReceived()
    {
        received.clear();
        received.shrink_to_fit();
        readPosition = 0;
    }

    void ItemClient::dataReceived (const std::uint8_t* data, std::size_t size)
    {
        // A read may end inside a frame or bring several, so its bytes join whatever the last read
        // left over.
        received.insert (received.end(), data, data + size);

        try
        {
            for (;;)
            {
                const auto buffered = received.size() - readPosition;

                if (buffered < 4)
                    break;

                const auto length = FrameReader::numberAt (received.data() + readPosition);

                // Checked before waiting for the rest: a huge declared length must not make us buffer for ever.
                if (length < 8)
                    throw ProtocolError ("frame shorter than its header");

                if (length > maxFrameBytes)
                    throw ProtocolError ("frame longer than the limit");

                // The start of a frame stays buffered: with 12 bytes of a 20-byte frame here, the
                // loop stops until a later read brings the other 8.
                if (buffered < length)
                    break;

                handleFrame (received.data() + readPosition, length);
                readPosition += length;
            }
        }
        catch (...)
        {
            // Frames behind the bad one are dropped too, since the connection does not go on after
            // the rethrow.
            clearReceived();
            throw;
        }

        // Erased once after the loop, so the leftover moves only once: after frames of 12 and 20
        // bytes with 5 more behind them, readPosition is 32 and the 5 bytes move to the front.
        received.erase (received.begin(), received.begin() + (std::ptrdiff_t) readPosition);
        readPosition = 0;
    }

    void ItemClient::handleFrame (const std::uint8_t* frame, std::size_t size)
    {
        FrameReader reader (frame, size);
        const auto type = reader.getType();

        if (! clientIdReceived && type != messages::clientId && type != messages::status)
        {
            setStatus (statusUnexpectedFirstMessage);
            throw ProtocolError ("message before the client id");
        }

        if (type == messages::clientId)
        {
            if (clientIdReceived)
                throw ProtocolError ("unexpected message type CLIENT_ID");

            // The id is read to check the frame's shape; its value is not kept.
            reader.number();
            reader.expectEnd();
            // Set before the status, so whoever reacts to status 1 already finds hasClientId()
            // true.
            clientIdReceived = true;
            setStatus (1);
        }
        else if (type == messages::status)
        {
            const auto status = (int) reader.number();
            reader.expectEnd();
            setStatus (status);
        }
        else if (type == messages::subscribed || type == messages::updated)
        {
            const auto tag = reader.number();
            const auto receivedStatus = reader.number();
            const auto list = readItemList (reader);
            // Checked before the handler is called, so a list with stray bytes behind it is not
            // dispatched at all.
            reader.expectEnd();

            if (type == messages::subscribed)
                handleSubscribed (list, tag, receivedStatus);
            else
                handleUpdated (list, tag, receivedStatus);
        }
        else if (type == messages::accessError)
        {
            const auto tag = reader.number();
            const auto first = reader.number();
            const auto second = reader.number();
            reader.expectEnd();
            handleAccessError (tag, first, second);
        }
        else if (type == messages::writeInfo)
        {
            const auto tag = reader.number();
            const auto number = reader.number();
            const auto count = reader.number();

            // Dividing the bytes left avoids an overflow: a count of 0x40000001 times 4 would wrap
            // to 4 in 32 bits and pass.
            if (count > reader.remaining() / 4)
                throw ProtocolError ("frame ends before its fields");

            std::vector<std::uint32_t> values;

            for (std::uint32_t i = 0; i < count; ++i)
                values.push_back (reader.number());

            reader.expectEnd();
            handleWriteInfo (tag, number, values);
        }
        else
        {
            throw ProtocolError ("unknown message type");
        }
    }

    ItemList ItemClient::readItemList (FrameReader& reader)
    {
        ItemList list;
        list.type = reader.number();
        const auto count = reader.number();

        // Each item needs at least its index and its blob's length.
        if (count > maxItemsPerList || count > reader.remaining() / 8)
            throw ProtocolError ("more items than the frame can hold");

        // One bad item throws away the whole list, as no handler has seen it yet; the items
        // already made are freed with it.
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto index = reader.number();
            std::unique_ptr<Item> item;

            try
            {
                // The type is shared by the list, while each item brings its own index.
                item = factory.create (list.type, index);
            }
            catch (const Item::ChannelIndexOutOfRange&)
            {
                throw ProtocolError ("channel index out of range");
            }

            if (item == nullptr)
                throw ProtocolError ("unknown item type");

            const auto blob = reader.blob();

            try
            {
                item->readFrom (blob.data, blob.size);
            }
            catch (const std::runtime_error& e)
            {
                // Passed on as a ProtocolError with the same text, so a bad archive is reported
                // like any other malformed frame.
                throw ProtocolError (e.what());
            }

            list.items.push_back (std::move (item));
        }

        return list;
    }
}

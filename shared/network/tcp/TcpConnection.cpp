/*
 * Turns packets into frames for a TCP stream and received blocks back into packets. On the way
 * out, send builds one frame holding the inner header and the payload and passes it to sendFrame.
 * On the way in, weighBlock tells how much work a block stands for, and messageReceived copies its
 * payload into a packet for the dispatcher. connectionMade stores the peer's address, which
 * messageReceived then puts on each packet.
 */
#include "shared/network/tcp/TcpConnection.h"

#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/messages/ValueTreeMessage.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"

namespace maronel::network
{
    namespace
    {
        // Most significant byte first, whatever the machine's own order: 300 is written as 0, 0,
        // 1, 44.
        void writeBigEndian32 (juce::uint8* destination, juce::uint32 value) noexcept
        {
            destination[0] = (juce::uint8) (value >> 24);
            destination[1] = (juce::uint8) (value >> 16);
            destination[2] = (juce::uint8) (value >> 8);
            destination[3] = (juce::uint8) value;
        }
    }

    TcpConnection::TcpConnection (ConnectionMadeCallback made,
                                                            ConnectionLostCallback lost,
                                                            bool callbacksOnMessageThread)
        : FramedSocketConnection (callbacksOnMessageThread, tavra::build::makerVendorId),
          Connection (std::move (made), std::move (lost))
    {
    }

    // The overrides below and peerAddress are gone once this destructor ends, so the disconnect
    // has to happen here and not be left to the base class.
    TcpConnection::~TcpConnection()
    {
        // Destroying waits for the reader thread without a limit, so that nothing of it outlives us.
        FramedSocketConnection::disconnect (-1);
    }

    bool TcpConnection::send (const Packet& packet)
    {
        SharedFrame frame;
        return send (packet, frame);
    }

    // The frame is built on the first call and reused while the caller passes it in again, so one
    // packet can go to several connections with a single copy. A frame that is already set is sent
    // as it is and the packet is not looked at, so never keep it for another packet.
    bool TcpConnection::send (const Packet& packet, SharedFrame& frame)
    {
        if (frame == nullptr)
        {
            // The payload is copied once, straight into the frame that goes on the wire.
            const auto payloadSize = (size_t) juce::jlimit (0, (int) packet.data.size(), (int) packet.size);
            // The size was clamped to the bytes the packet really holds. A payload of 100 bytes
            // asks for 108 here and makes a frame of 116.
            auto block = makeFrame (tavra::build::makerVendorId, innerHeaderSize + payloadSize);
            auto* bytes = static_cast<juce::uint8*> (block->getData()) + frameHeaderSize;

            writeBigEndian32 (bytes, (juce::uint32) payloadSize);
            writeBigEndian32 (bytes + 4, tavra::build::makerVendorId);
            std::copy_n (packet.data.data(), payloadSize, bytes + innerHeaderSize);
            frame = std::move (block);
        }

        return sendFrame (frame);
    }

    void TcpConnection::disconnect()
    {
        FramedSocketConnection::disconnect (4000);
    }

    juce::String TcpConnection::getHostName() const
    {
        return getConnectedHostName();
    }

    void TcpConnection::connectionMade()
    {
        peerAddress = getConnectedHostName();

        if (onConnectionMade)
            onConnectionMade (this);
    }

    void TcpConnection::connectionLost()
    {
        if (onConnectionLost)
            onConnectionLost (getConnectionId());
    }

    void TcpConnection::messageReceived (const juce::MemoryBlock& block, const ReceiveWindow::Place& place)
    {
        const auto blockSize = block.getSize();

        // A shorter block would make the subtraction below wrap round to a huge size. One of
        // exactly 8 bytes passes and becomes an empty packet.
        if (blockSize < (size_t) innerHeaderSize)
            return;

        auto* dispatcherToUse = getDispatcher();

        if (dispatcherToUse == nullptr)
            return;

        const auto payloadSize = blockSize - (size_t) innerHeaderSize;
        Packet packet ((int) payloadSize, Packet::tcpTransport);
        std::copy_n (static_cast<const juce::uint8*> (block.getData()) + innerHeaderSize, payloadSize, packet.data.begin());
        packet.size = (juce::int32) payloadSize;
        packet.connectionId = getConnectionId();
        packet.address = peerAddress;
        // The packet's copy of the place keeps the block counted in the receive window after this
        // method returns.
        packet.place = place;
        dispatcherToUse->enqueue (packet);
    }

    size_t TcpConnection::weighBlock (const juce::MemoryBlock& block) const
    {
        const auto* bytes = static_cast<const juce::uint8*> (block.getData());

        // The message's first byte is its type.
        if (block.getSize() <= (size_t) innerHeaderSize || bytes[innerHeaderSize] != MessageIds::valueTreeChanges)
            return 1;

        try
        {
            auto stream = NetworkStream::forReading (bytes + innerHeaderSize, block.getSize() - (size_t) innerHeaderSize);
            shared::messages::ValueTreeChangesMessage message;
            message.deserialise (stream);
            // A change message without records still weighs 1, so that every block counts for
            // something.
            return juce::jmax ((size_t) 1, shared::countChangeRecords (message.payload.getData(), message.payload.getSize()));
        }
        catch (const MaronelNetworkException&)
        {
            return 1; // its handler refuses it
        }
    }
}

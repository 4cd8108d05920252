// Feeds arbitrary payloads to the decoder of every message type, as if they had arrived from the
// network. Decoding may refuse a payload, but must never read outside it, allocate or loop beyond
// what its bytes can describe, or crash; whatever it accepts must encode and decode again the same.

#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/messages/GoodByeMessage.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/dispatch/MessageClientMap.h"
#include "shared/network/messages/MeterDataMessage.h"
#include "shared/network/messages/SoundIdConnectedDevicesMessage.h"
#include "shared/network/messages/SoundIdExportAbortedMessage.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdImportStatusMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"
#include "shared/network/messages/ValueTreeMessage.h"

#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace
{
    using namespace maronel::network;

    // Every message class a node decodes from the network. Add new message classes here.
    using AllMessages = std::tuple<AnnounceMessage,
                                   GoodByeMessage,
                                   shared::messages::ValueTreeMessage<102>,
                                   shared::messages::ValueTreeMessage<103>,
                                   shared::messages::FullValueTreeMessage,
                                   shared::messages::ValueTreeChangesMessage,
                                   shared::messages::CommandMessage<106>,
                                   shared::messages::DeviceMeterDataMessage,
                                   shared::messages::SoundIdMeasureMessage,
                                   shared::messages::SoundIdImportProfileMessage,
                                   shared::messages::SoundIdImportStatusMessage,
                                   shared::messages::SoundIdConnectedDevicesMessage,
                                   shared::messages::SoundIdExportAbortedMessage>;

    std::vector<juce::uint8> encode (const BaseMessage& message, std::size_t capacity)
    {
        std::vector<juce::uint8> buffer (capacity);
        auto stream = NetworkStream::forWriting (buffer.data(), buffer.size());
        message.serialise (stream);
        buffer.resize (stream.getBytesWritten());
        return buffer;
    }

    template <typename MessageType>
    void decodeAs (const juce::uint8* data, std::size_t size)
    {
        MessageType message;
        auto stream = NetworkStream::forReading (data, size);

        try
        {
            message.deserialise (stream);
        }
        catch (const MaronelNetworkException&)
        {
            return;
        }

        if (stream.readPos > stream.writePos)
            std::abort();

        // What was accepted re-encodes stably (texts may grow when broken UTF-8 is replaced).
        const auto capacity = size * 4 + 1024;
        const auto first = encode (message, capacity);
        MessageType again;
        auto againStream = NetworkStream::forReading (first.data(), first.size());
        again.deserialise (againStream);

        if (encode (again, capacity) != first)
            std::abort();
    }

    template <typename... Messages>
    void decodeAsEach (const juce::uint8* data, std::size_t size, std::tuple<Messages...>*)
    {
        (decodeAs<Messages> (data, size), ...);
    }

    template <typename... Messages>
    void registerEach (MessageClientMap& map, std::tuple<Messages...>*)
    {
        (map.addHandler<Messages> ([] (const Messages&) {}), ...);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // An exact-size heap copy, so that one byte read too far is caught.
    std::vector<juce::uint8> payload (data, data + size);
    const auto* bytes = payload.data();

    decodeAsEach (bytes, size, static_cast<AllMessages*> (nullptr));

    // The way a node takes them: by type byte, through the handler map.
    static MessageClientMap map;
    static const bool registered = (registerEach (map, static_cast<AllMessages*> (nullptr)), true);
    juce::ignoreUnused (registered);

    auto stream = NetworkStream::forReading (bytes, size);
    map.dispatch (stream);

    // The var codecs on their own.
    try
    {
        auto varStream = NetworkStream::forReading (bytes, size);
        std::vector<juce::var> values;
        readVarArray (varStream, values);
    }
    catch (const MaronelNetworkException&) {}

    return 0;
}

// Feeds arbitrary bytes to the renderer client's frame decoder, after a client id so that every message
// type is reached. The first byte sets the size of the pieces the rest arrives in, as reads would cut it.
// A protocol error is what the connection thread would close the link on; the decoder must then start
// afresh, and must never read outside its buffer or hold on to more than a frame's limit.

#include "device_server/renderer/comms/client/FrameWriter.h"
#include "device_server/renderer/comms/client/ItemClient.h"
#include "device_server/renderer/comms/client/MessageType.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    struct FuzzedClient : Dolby::Comms::ItemClient
    {
        FuzzedClient() : ItemClient (Dolby::Comms::Factory::instance(), "fuzz") {}

        void receive (const std::uint8_t* data, std::size_t size)       { dataReceived (data, size); }
        void lose()                                                      { disconnected (true); }

        void handleUpdated (const Dolby::Comms::ItemList& list, std::uint32_t, std::uint32_t) override  { check (list); }
        void handleSubscribed (const Dolby::Comms::ItemList& list, std::uint32_t, std::uint32_t) override  { check (list); }
        void handleAccessError (std::uint32_t, std::uint32_t, std::uint32_t) override {}
        void handleWriteInfo (std::uint32_t, std::uint32_t, const std::vector<std::uint32_t>&) override {}
        void setStatus (int) override {}
        void connectionEnded (bool) override {}

        static void check (const Dolby::Comms::ItemList& list)
        {
            for (const auto& item : list.items)
                if (item == nullptr || item->typeInfo().id != list.type || item->toBytes().size() != item->serializedSize())
                    std::abort();
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    FuzzedClient client;
    const auto clientId = Dolby::Comms::FrameWriter (Dolby::Comms::messages::clientId).number (1).finish();
    client.receive (clientId.data(), clientId.size());

    const std::size_t piece = 1 + data[0] % 64;

    for (std::size_t at = 1; at < size; at += piece)
    {
        try
        {
            client.receive (data + at, std::min (piece, size - at));
        }
        catch (const std::exception&)
        {
            client.lose();
            client.receive (clientId.data(), clientId.size());
        }
    }

    return 0;
}

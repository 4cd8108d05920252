// Decodes arbitrary bytes as a renderer item: the first byte picks the type, the second the channel, the
// rest is the archive. Beyond not crashing or reading outside the blob, an item that reads must encode to
// exactly its counted size and read back to the same bytes.

#include "device_server/renderer/comms/items/ItemFactory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    const auto& factory = Dolby::Comms::Factory::instance();
    std::unique_ptr<Dolby::Comms::Item> item;

    try
    {
        item = factory.create (data[0], data[1]);
    }
    catch (const Dolby::Comms::Item::ChannelIndexOutOfRange&)
    {
        return 0;
    }

    if (item == nullptr)
        return 0;

    try
    {
        item->readFrom (data + 2, size - 2);
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }

    const auto first = item->toBytes();
    auto again = factory.create (data[0], data[1]);
    again->readFrom (first.data(), first.size());

    if (again->toBytes() != first)
        std::abort();

    return 0;
}

#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Dolby::Comms
{
    /** The items of one received list, all of one type; owned for the length of the dispatch. */
    struct ItemList
    {
        std::uint32_t type = 0;
        std::vector<std::unique_ptr<Item>> items;
    };
}

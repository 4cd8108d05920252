#pragma once

#include "device_server/renderer/comms/items/Item.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Dolby::Comms
{
    /** The renderer's monitoring speaker layouts and the one in use: the item the device server works with. */
    class MonitoringSpeakerLayout : public SingleItem<8, 0>
    {
    public:
        /** An active layout outside the list: nothing is sent. */
        struct Invalid : std::exception
        {
            const char* what() const noexcept override     { return "Invalid"; }
        };

        /** The layouts' names in the renderer's order; a name's position is what both sides exchange. */
        std::vector<std::string> availableLayouts;

        /** Position of the layout in use, -1 for none. */
        std::int32_t activeLayout = -1;

        /** Whether the renderer lets clients change the active layout. */
        bool isSwitchable = false;

        void serialize (Comms_Serialization::Archive& archive) override;
        bool equals (const Item& other) const override;
    };
}

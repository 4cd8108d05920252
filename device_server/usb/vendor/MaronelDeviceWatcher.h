#pragma once

#include <cstdint>

namespace MaronelDevices
{
    class MaronelDevice;

    /** Keeps the vendor-request devices that are connected and tells which is which. */
    class MaronelDeviceWatcher
    {
    public:
        virtual ~MaronelDeviceWatcher() = default;

        /** The uid of a device this manager holds (the uid its device node is published under); -1 for
            a device it does not hold. Uids of the devices held at one time are distinct. */
        virtual std::int32_t getUid (const MaronelDevice* device) const = 0;
    };
}

/*
 * Adds a key's size to the running total, as a fixed 5 bytes plus its characters.
 */
#include "device_server/renderer/comms/serialization/BinarySizeCalculator.h"

#include <cstring>

namespace Dolby::Comms_Serialization
{
    Archive& BinarySizeCalculator::key (const char* name)
    {
        // strlen leaves out the terminator, so "gain" adds 5 + 4 = 9.
        size += 5 + std::strlen (name);
        return *this;
    }
}

#pragma once

#include <cstdint>
#include <string>

namespace usbaudiosim
{
    /** Makes matching driver calls on one device fail, as a faulty device or bus would.

        Operations: "request" (control requests, narrowed by direction, request, entity, selector
        and channel), "open", "close", "instanceId", "properties", "configDescriptor", "string",
        "clock" and "sampleRate". -1 in a narrowing field matches anything.
    */
    struct FailureRule
    {
        std::string operation = "request";
        int direction = -1;     // 0 GET, 1 SET
        int request = -1;       // 1 CUR, 2 RANGE, 3 MEM
        int entity = -1;
        int selector = -1;
        int channel = -1;
        uint32_t status = 0xEE000007; // the stall status unless told otherwise
        int count = -1;         // how many calls fail; -1 for every call

        bool matchesRequest (bool isSet, uint8_t requestCode, uint8_t entityId, uint8_t controlSelector, uint8_t channelNumber) const
        {
            return operation == "request"
                && (direction < 0 || direction == (isSet ? 1 : 0))
                && (request < 0 || request == requestCode)
                && (entity < 0 || entity == entityId)
                && (selector < 0 || selector == controlSelector)
                && (channel < 0 || channel == channelNumber);
        }
    };
}

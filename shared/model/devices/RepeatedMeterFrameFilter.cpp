/*
 * Keeps the last meter frame of each sender and device, without its header, and drops the next one
 * if its bytes are the same.
 */
#include "shared/model/devices/RepeatedMeterFrameFilter.h"

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared
{
    namespace
    {
        constexpr size_t headerSize = (size_t) maronel::network::MaronelBaseMessage::headerSize;
        constexpr size_t nodeAndDeviceSize = 8 + 4;   // nodeUid, deviceKey: the first fields after the header
    }

    bool RepeatedMeterFrameFilter::shouldDrop (const maronel::network::Packet& datagram)
    {
        // Other threads only set the flag; the map is cleared here, so it stays with the
        // receiver's thread and needs no lock.
        if (forgetRequested.exchange (false))
            lastFrames.clear();

        const auto size = (size_t) juce::jmax (0, datagram.size);

        // Anything else, or meter data too short to name its device, is the dispatcher's to judge.
        if (size <= headerSize + nodeAndDeviceSize || datagram.data[0] != maronel::network::MessageIds::meterData)
            return false;

        const auto* body = reinterpret_cast<const char*> (datagram.data.data() + headerSize);
        const std::string_view levels (body, size - headerSize);

        std::string key (datagram.address.toStdString());
        key.push_back ('\0');
        // The length is given because these raw bytes may include zeros.
        key.append (body, nodeAndDeviceSize);

        auto found = lastFrames.find (key);

        if (found == lastFrames.end())
        {
            // A 65th key empties the map, so each of the 64 others gets one frame through again.
            if (lastFrames.size() >= mostRemembered)
                lastFrames.clear();

            lastFrames.emplace (std::move (key), levels);
            return false;
        }

        if (found->second == levels)
            return true;

        found->second.assign (levels);
        return false;
    }
}

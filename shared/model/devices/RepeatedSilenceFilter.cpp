/*
 * Drops a meter frame only when its bytes after the header equal the last ones from that sender
 * and device and those were found silent. A changed frame is decoded once and the verdict stored,
 * so a repeat costs only a comparison.
 */
#include "shared/model/devices/RepeatedSilenceFilter.h"

#include "shared/network/messages/MaronelBaseMessage.h"
#include "shared/network/messages/MeterDataMessage.h"
#include "shared/network/messages/MessageIds.h"

namespace shared
{
    namespace
    {
        constexpr size_t headerSize = (size_t) maronel::network::MaronelBaseMessage::headerSize;
        constexpr size_t nodeAndDeviceSize = 8 + 4;   // nodeUid, deviceKey: the first fields after the header

        bool isZero (const juce::var& level)
        {
            // Only numeric types count: text or a void value would also convert to 0.0 and pass
            // for silence.
            return (level.isInt() || level.isInt64() || level.isDouble() || level.isBool()) && (double) level == 0.0;
        }
    }

    bool RepeatedSilenceFilter::isSilent (const maronel::network::Packet& meterData)
    {
        messages::DeviceMeterDataMessage message;

        try
        {
            auto copy = maronel::network::Packet::copyOfValidBytes (meterData);
            auto stream = copy.createReadingStream();
            message.deserialise (stream);
        }
        catch (const std::exception&)
        {
            return false; // the dispatcher reports what cannot be read
        }

        auto anyLevel = false;

        for (const auto& group : message.meterValues)
        {
            const auto* levels = group.getArray();

            // A group that is not an array cannot be shown to be silent, so the frame goes on.
            if (levels == nullptr)
                return false;

            for (const auto& level : *levels)
            {
                if (! isZero (level))
                    return false;

                anyLevel = true;
            }
        }

        // Groups without any level are not silence: [[0, 0], []] gives true, [[], []] gives false.
        return anyLevel;
    }

    bool RepeatedSilenceFilter::shouldDrop (const maronel::network::Packet& datagram)
    {
        if (forgetRequested.exchange (false))
            lastFrames.clear();

        const auto size = (size_t) juce::jmax (0, datagram.size);

        if (size < headerSize + nodeAndDeviceSize || datagram.data[0] != maronel::network::MessageIds::meterData)
            return false;

        const auto* body = reinterpret_cast<const char*> (datagram.data.data() + headerSize);
        std::string key (datagram.address.toStdString());
        key.push_back ('\0');
        key.append (body, nodeAndDeviceSize);

        auto found = lastFrames.find (key);

        if (found == lastFrames.end())
        {
            if (lastFrames.size() >= mostRemembered)
                lastFrames.clear();

            // The new entry's levels are empty and cannot equal this frame, which has at least the
            // 12 bytes of node and device, so a first frame is always decoded and delivered.
            found = lastFrames.emplace (std::move (key), LastFrame()).first;
        }

        auto& last = found->second;
        const std::string_view levels (body, size - headerSize);

        // With levels 0, 0, 0.5, 0.5, 0 in turn, only the second frame is dropped: the fourth
        // repeats a frame that was not silent, and the fifth differs from the one before.
        if (levels == last.levels)
            return last.silent;

        last.levels.assign (levels);
        last.silent = isSilent (datagram);
        return false;
    }
}

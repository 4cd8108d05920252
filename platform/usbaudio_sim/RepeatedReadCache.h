#pragma once

#include "platform/usbaudio_sim/MachineProtocol.h"
#include "platform/usbaudio_sim/SharedStateVersion.h"

#include <array>
#include <chrono>
#include <string>

namespace usbaudiosim
{
    /** A program's memory of the reads (GET CUR, and GET MEM of a meter bank's size) the machine marked repeatable: while the machine's
        SharedStateVersion stands, the same read is answered from it without a round trip to the owner
        of the devices, so that polling an idle device wakes nobody. A flat table of a few small replies;
        answering allocates nothing.

        A reply is used only while the connection has answered a call within freshFor: an owner that
        has gone is noticed by the next call that goes through. Its user serialises the calls.
    */
    class RepeatedReadCache
    {
    public:
        static constexpr auto freshFor = std::chrono::milliseconds (500);

        /** Follows the version of the machine served at the socket; forgets every reply. */
        void attach (const std::string& socketPath);
        void detach();

        /** Answers the call from a reply kept before, when that still holds; true when answered. */
        bool answer (const protocol::Call& call, void* output, protocol::Reply& reply);

        /** Notes a call the owner answered, keeping the reply when it is a repeatable read. */
        void answered (const protocol::Call& call, const void* output, const protocol::Reply& reply);

    private:
        // A TAVRA's meter bank: 16 levels of 2 bytes.
        static constexpr size_t maximumBytes = 32;

        struct Entry
        {
            bool used = false;
            protocol::Call call;
            protocol::Reply reply;
            uint64_t version = 0;
            std::array<uint8_t, maximumBytes> bytes {};
        };

        static bool isCachable (const protocol::Call& call);
        Entry* find (const protocol::Call& call);

        SharedStateVersion version;
        std::array<Entry, 32> entries;
        size_t nextEntry = 0, lastFound = 0;
        std::chrono::steady_clock::time_point lastAnswered {};
    };
}

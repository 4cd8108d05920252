#pragma once

#include "shared/network/udp/DatagramFilter.h"

#include <atomic>
#include <map>
#include <string>

namespace shared
{
    /** Drops a meter-data datagram (107) that repeats its sender's previous one for the same device,
        apart from the header's sequence number, when every level in it is zero.

        Device servers send levels at a fixed rate even while nothing plays. Once silence has been
        delivered its repeats change nothing any listener shows; dropping them on the receiver's
        thread spares the message thread a wake-up each. Repeats of any other levels still go on:
        the room waves keep moving on a steady level because it keeps arriving.
    */
    class RepeatedSilenceFilter : public maronel::network::DatagramFilter
    {
    public:
        /** Receiver thread only. */
        bool shouldDrop (const maronel::network::Packet& datagram) override;

        /** Every sender's next frame goes on, silent or not: for a listener that has just come and has
            yet to hear the silence. Any thread.
        */
        void deliverNextFrames() noexcept       { forgetRequested = true; }

        /** Senders and devices remembered at once; more make it start again from none. */
        static constexpr size_t mostRemembered = 64;

        /** Whether the meter data holds at least one level and every level is the number zero. */
        static bool isSilent (const maronel::network::Packet& meterData);

    private:
        struct LastFrame
        {
            std::string levels;     // everything after the header: node, device and levels
            bool silent = false;
        };

        std::atomic<bool> forgetRequested { false };
        std::map<std::string, LastFrame> lastFrames;   // by sender address and node and device
    };
}

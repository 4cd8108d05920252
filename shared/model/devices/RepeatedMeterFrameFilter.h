#pragma once

#include "shared/network/udp/DatagramFilter.h"

#include <atomic>
#include <map>
#include <string>

namespace shared
{
    /** Drops a meter-data datagram (107) that repeats its sender's previous one for the same device,
        apart from the header's sequence number.

        Device servers send levels at a fixed rate whether they change or not: in silence, or on a
        steady tone, every datagram says again what the last one said. Dropping the repeats on the
        receiver's thread spares the message thread a wake-up each; the levels a listener heard last
        hold until new ones come.
    */
    class RepeatedMeterFrameFilter : public maronel::network::DatagramFilter
    {
    public:
        /** Receiver thread only. */
        bool shouldDrop (const maronel::network::Packet& datagram) override;

        /** Every sender's next frame goes on, repeat or not: for a listener that has just come and has
            yet to hear the levels. Any thread.
        */
        void deliverNextFrames() noexcept       { forgetRequested = true; }

        /** Senders and devices remembered at once; more make it start again from none. */
        static constexpr size_t mostRemembered = 64;

    private:
        std::atomic<bool> forgetRequested { false };
        std::map<std::string, std::string> lastFrames;   // by sender address, node and device: all after the header
    };
}

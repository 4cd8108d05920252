#pragma once

#include "shared/network/dispatch/IMessageDispatcher.h"
#include "shared/network/udp/DatagramFilter.h"
#include "shared/network/messages/Packet.h"
#include "platform/NotificationEvent.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace maronel::network
{
    /** The UDP receiver of a node: a thread that reads one message payload per datagram and hands it
        to the dispatcher, which copies it. It binds to an ephemeral port that the node announces.
    */
    class UDPServer : public juce::Thread,
                      private juce::Thread::Listener
    {
    public:
        static constexpr int defaultBufferSize = 65000;

        explicit UDPServer (int receiveBufferSize = defaultBufferSize);
        ~UDPServer() override;

        /** Binds a new broadcast-enabled socket to the port (0: ephemeral) and bind address (empty: any
            interface) and, when that works, starts receiving into the dispatcher. Returns the bind result.
        */
        bool start (int port, const juce::String& bindAddress, IMessageDispatcher* dispatcher);

        /** Stops the receiving thread (it wakes at once) and closes the socket. */
        void stop();

        /** The bound port, or -1 when the socket is not bound. */
        int getBoundPort() const;

        bool isRunning() const noexcept    { return running; }

        /** Datagrams the filter drops never reach the dispatcher. Null: every datagram goes on. Any
            thread; the filter is kept alive while it looks at a datagram.
        */
        void setFilter (std::shared_ptr<DatagramFilter> newFilter);

    private:
        void run() override;
        void exitSignalSent() override;

        std::unique_ptr<juce::DatagramSocket> socket;
        tavra::platform::NotificationEvent wake; // ends the wait for a datagram when asked to stop
        Packet packet;
        std::atomic<IMessageDispatcher*> dispatcher { nullptr };
        std::atomic<bool> running { false };
        std::mutex filterLock;
        std::shared_ptr<DatagramFilter> filter;

        JUCE_DECLARE_NON_COPYABLE (UDPServer)
    };
}

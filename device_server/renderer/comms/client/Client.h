#pragma once

#include "device_server/renderer/comms/items/Attenuation.h"
#include "device_server/renderer/comms/items/BinauralModeChannel.h"
#include "device_server/renderer/comms/items/BinauralModeChannelMaster.h"
#include "device_server/renderer/comms/items/Downmix.h"
#include "device_server/renderer/comms/items/FrameRate.h"
#include "device_server/renderer/comms/items/InputChannel.h"
#include "device_server/renderer/comms/items/InputChannelMaster.h"
#include "device_server/renderer/comms/items/InputSource.h"
#include "device_server/renderer/comms/items/MonitoringSpeakerLayout.h"
#include "device_server/renderer/comms/items/Recording.h"
#include "device_server/renderer/comms/items/RendererStatus.h"
#include "device_server/renderer/comms/items/Trims.h"
#include "device_server/renderer/comms/socket/Address.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Dolby::Comms
{
    /** A client of the renderer's control protocol.

        The owner starts two threads, one running runConnection() and one running runSend(), and ends
        them with stop() before joining them. Callers never wait on the network in connect(), subscribe(),
        setMonitoringSpeakerLayout() or disconnect(): frames and the goodbye are written by the send thread,
        the connection is made and read by the connection thread. Every callback runs on the connection
        thread with no lock of the client held; items live only for the call.

        Link status: 0 none yet or ended, 1 connected, 3 the host did not resolve, 4 the TCP connection
        was not made, 6 the renderer sent something else before its client id, any other value the
        renderer's refusal.
    */
    class Client
    {
    public:
        template <typename T>
        using List = std::vector<const T*>;

        /** How long waitForStatus() waits for the renderer's answer to the hello by default. */
        static constexpr int defaultStatusWaitMs = 2000;

        /** How long a connect may take. */
        static constexpr int connectTimeoutMs = 500;

        /** Connection states. */
        enum class ConnectionState : int
        {
            idle = 0,
            connecting = 1,
            connected = 2,
            closing = 3
        };

        explicit Client (const std::string& clientName);
        virtual ~Client();

        /** Starts a connection attempt unless one is open or under way; returns at once. */
        bool connect (const Address& address);

        /** Waits while connecting and returns the status; gives the attempt up after the time. */
        int waitForStatus (int timeoutMs = defaultStatusWaitMs);

        /** Subscribes to an item type; lost unless connected. */
        void subscribe (std::uint32_t itemType);

        /** Asks the renderer to switch layouts; throws MonitoringSpeakerLayout::Invalid, sending nothing,
            when the active layout is not one of the names.
        */
        void setMonitoringSpeakerLayout (const MonitoringSpeakerLayout& layout);

        /** Says goodbye and closes (on the send thread); false unless connected. */
        bool disconnect();

        /** Returns once a disconnect in progress has ended. */
        void waitUntilDisconnected();

        /** Closes any connection and lets both threads end. */
        void stop();

        void runConnection();
        void runSend();

        int getStatus() const;
        ConnectionState getConnectionState() const;

        // Item callbacks: nothing by default.
        virtual void onInputChannelMaster (const List<InputChannelMaster>&, std::uint32_t receivedStatus) {}
        virtual void onInputChannel (const List<InputChannel>&, std::uint32_t receivedStatus) {}
        virtual void onBinauralModeChannelMaster (const List<BinauralModeChannelMaster>&, std::uint32_t receivedStatus) {}
        virtual void onBinauralModeChannel (const List<BinauralModeChannel>&, std::uint32_t receivedStatus) {}
        virtual void onTrims (const Trims&, std::uint32_t receivedStatus) {}
        virtual void onRendererStatus (const RendererStatus&, std::uint32_t receivedStatus) {}
        virtual void onRecording (const Recording&, std::uint32_t receivedStatus) {}
        virtual void onMonitoringSpeakerLayout (const MonitoringSpeakerLayout&, std::uint32_t receivedStatus) {}
        virtual void onInputSource (const InputSource&, std::uint32_t receivedStatus) {}
        virtual void onFrameRate (const FrameRate&, std::uint32_t receivedStatus) {}
        virtual void onDownmix (const Downmix&, std::uint32_t receivedStatus) {}
        virtual void onAttenuation (const Attenuation&, std::uint32_t receivedStatus) {}

        /** "AccE": its two numbers, the last first. */
        virtual void onAccessError (std::uint32_t second, std::uint32_t first) = 0;

        /** "WInf": its number, its list and its tag. */
        virtual void onWriteInfo (std::uint32_t number, const std::vector<std::uint32_t>& values, std::uint32_t tag) = 0;

        virtual void onStatus (int status) = 0;

        /** The connection ended; true when nobody asked for it. */
        virtual void onDisconnected (bool unexpected) = 0;

        /** Once the frames of a read (that many bytes) have gone through the callbacks, before the next
            read: an owner that hands what it hears to another thread may wait here until that has been
            used, so that the renderer is read no faster than its updates are applied. False closes the
            connection (reported as unexpected). Reads on by default.
        */
        virtual bool onReadHandled (std::size_t numBytes)     { return true; }

        class Impl;

    private:
        std::unique_ptr<Impl> impl;

        Client (const Client&) = delete;
        Client& operator= (const Client&) = delete;
    };
}

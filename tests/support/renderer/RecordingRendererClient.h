#pragma once

#include "device_server/renderer/comms/client/Client.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavra::test
{
    /** A renderer client that keeps what it hears, with its two threads running for its lifetime. */
    class RecordingRendererClient : public Dolby::Comms::Client
    {
    public:
        RecordingRendererClient();
        ~RecordingRendererClient() override;

        /** Called on the connection thread for every layout, after it is recorded. */
        std::function<void (const Dolby::Comms::MonitoringSpeakerLayout&)> layoutReceived;

        std::vector<int> getStatuses() const;
        std::vector<Dolby::Comms::MonitoringSpeakerLayout> getLayouts() const;
        std::vector<bool> getDisconnects() const;
        std::vector<int> getRecordingStates() const;

        /** Waits until the client has heard that many layouts, disconnects or statuses. */
        bool waitForLayouts (std::size_t count) const;
        bool waitForDisconnects (std::size_t count) const;
        bool waitForStatuses (std::size_t count) const;

        void onMonitoringSpeakerLayout (const Dolby::Comms::MonitoringSpeakerLayout& layout, std::uint32_t) override;
        void onRecording (const Dolby::Comms::Recording& recording, std::uint32_t receivedStatus) override;
        void onAccessError (std::uint32_t, std::uint32_t) override {}
        void onWriteInfo (std::uint32_t, const std::vector<std::uint32_t>&, std::uint32_t) override {}
        void onStatus (int status) override;
        void onDisconnected (bool unexpected) override;

    private:
        mutable std::mutex mutex;
        std::vector<int> statuses;
        std::vector<Dolby::Comms::MonitoringSpeakerLayout> layouts;
        std::vector<bool> disconnects;
        std::vector<int> recordingStates;
        std::thread connectionThread, sendThread;
    };
}

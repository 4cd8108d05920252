/*
 * Runs a renderer client on two threads and copies the layouts, recording notices, statuses and
 * disconnects it is told of into lists a test can read. The callbacks append under one mutex, the
 * getters return copies made under that same mutex, and the waits test the size of such copies.
 */
#include "tests/support/renderer/RecordingRendererClient.h"
#include "tests/support/MessageLoop.h"

namespace tavra::test
{
    RecordingRendererClient::RecordingRendererClient()
        : Dolby::Comms::Client ("Maronel TAVRA")
    {
        connectionThread = std::thread ([this] { runConnection(); });
        sendThread = std::thread ([this] { runSend(); });
    }

    RecordingRendererClient::~RecordingRendererClient()
    {
        // The joins wait for runConnection and runSend to return, so the stop has to be asked for
        // first. Joining here, in the destructor's body, also keeps the lists and the mutex alive
        // until both threads are done.
        stop();
        connectionThread.join();
        sendThread.join();
    }

    void RecordingRendererClient::onMonitoringSpeakerLayout (const Dolby::Comms::MonitoringSpeakerLayout& layout, std::uint32_t)
    {
        {
            // The inner scope releases the mutex before layoutReceived runs, so that callback may
            // call getLayouts(), which takes the same non-recursive mutex.
            const std::lock_guard<std::mutex> lock (mutex);
            layouts.push_back (layout);
        }

        if (layoutReceived)
            layoutReceived (layout);
    }

    void RecordingRendererClient::onRecording (const Dolby::Comms::Recording& recording, std::uint32_t receivedStatus)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Packs both numbers into one: status 1 with state 2 gives 102, and status 1 without a
        // state gives 99.
        recordingStates.push_back ((int) receivedStatus * 100 + recording.recordingState.value_or (-1));
    }

    void RecordingRendererClient::onStatus (int status)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        statuses.push_back (status);
    }

    void RecordingRendererClient::onDisconnected (bool unexpected)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        disconnects.push_back (unexpected);
    }

    std::vector<int> RecordingRendererClient::getStatuses() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return statuses;
    }

    std::vector<Dolby::Comms::MonitoringSpeakerLayout> RecordingRendererClient::getLayouts() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return layouts;
    }

    std::vector<bool> RecordingRendererClient::getDisconnects() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return disconnects;
    }

    std::vector<int> RecordingRendererClient::getRecordingStates() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return recordingStates;
    }

    bool RecordingRendererClient::waitForLayouts (std::size_t count) const
    {
        return waitUntil ([&] { return getLayouts().size() >= count; });
    }

    bool RecordingRendererClient::waitForDisconnects (std::size_t count) const
    {
        return waitUntil ([&] { return getDisconnects().size() >= count; });
    }

    bool RecordingRendererClient::waitForStatuses (std::size_t count) const
    {
        return waitUntil ([&] { return getStatuses().size() >= count; });
    }
}

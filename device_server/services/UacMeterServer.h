#pragma once

#include "device_server/services/MeterServer.h"
#include "device_server/usb/uac/PollingTimer.h"

#include <atomic>
#include <mutex>
#include <optional>

/** The meter server of an Audio Class device, driven by the device's polling timer: every ninth call
    (nominally every 90 ms at a call every 10 ms) it reads the groups clients take and sends them.

    The reads happen on the timer's own thread, which is awake anyway: the message thread is woken
    only for levels worth sending (changed, the keep-alive, or the first after a request). While no
    client takes the device's meters (or the device is not published) nothing is read. Called on the
    message thread without a poll (PollingTimer::timerCallback), it reads and sends there, every
    ninth call.
*/
class UacMeterServer : public MeterServer,
                       public UacLib::PollingTimer::Listener
{
public:
    UacMeterServer (shared::Device& device, maronel::network::MessageBroadcaster& broadcaster);

    void pollingTimerCallback() override;

    /** The calls until the next send, or notDue while nobody takes the meters. */
    int getCallsUntilDue() const override;

    bool pollsOnTimerThread() const override    { return true; }

    /** Timer thread: reads the groups taken on every ninth call; true when the levels are worth sending. */
    bool pollOnTimerThread() override;

private:
    void takersChanged() override;

    static constexpr int callsPerSend = 9;

    int callCounter = 0;                        // message thread
    int threadCalls = 0;                        // timer thread
    std::vector<juce::var> lastRead;            // timer thread
    juce::uint32 lastHandedOverMs = 0;          // timer thread

    std::atomic<juce::int64> groupsTakenNow { 0 };
    std::atomic<bool> freshFrameWanted { true };

    std::mutex handOverLock;
    std::optional<std::vector<juce::var>> handedOver;
};

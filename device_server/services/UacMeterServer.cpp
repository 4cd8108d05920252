/*
 * Sends meter levels by two routes. pollOnTimerThread reads the groups and leaves levels worth
 * sending in handedOver under the lock; pollingTimerCallback takes them from there on the message
 * thread and sends them, and without a hand-over counts its own calls towards a direct read.
 * takersChanged passes the wanted groups to the timer thread through an atomic.
 */
#include "device_server/services/UacMeterServer.h"

UacMeterServer::UacMeterServer (shared::Device& device, maronel::network::MessageBroadcaster& b)
    : MeterServer (device, b)
{
}

void UacMeterServer::pollingTimerCallback()
{
    std::optional<std::vector<juce::var>> levels;

    {
        const std::lock_guard guard (handOverLock);
        levels.swap (handedOver);
    }

    if (levels.has_value())
    {
        sendLevels (std::move (*levels));
        return;
    }

    // 5 per call, sending when past 40: the 9th, 18th, 27th ... call.
    callCounter += 5;

    if (callCounter <= 5 * (callsPerSend - 1))
        return;

    sendMeters();
    callCounter = 0;
}

bool UacMeterServer::pollOnTimerThread()
{
    if (++threadCalls < callsPerSend)
        return false;

    threadCalls = 0;
    const auto taken = groupsTakenNow.load();

    if (taken == 0)
        return false;

    auto levels = readGroups (taken);

    // Still levels wake nobody, but for the keep-alive and a new listener.
    if (! isWorthSending (freshFrameWanted.exchange (false), levels, lastRead, lastHandedOverMs))
        return false;

    lastRead = levels;
    lastHandedOverMs = juce::Time::getMillisecondCounter();

    const std::lock_guard guard (handOverLock);
    handedOver = std::move (levels);
    return true;
}

int UacMeterServer::getCallsUntilDue() const
{
    if (getGroupsTaken() == 0)
        return notDue;

    // With the counter at 0 this gives 40 / 5 + 1 = 9 calls; at 40 it gives 1.
    return (5 * (callsPerSend - 1) - callCounter) / 5 + 1;
}

void UacMeterServer::takersChanged()
{
    groupsTakenNow = getGroupsTaken();
    freshFrameWanted = true;
    dueChanged();
}

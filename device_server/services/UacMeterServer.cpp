#include "device_server/services/UacMeterServer.h"

UacMeterServer::UacMeterServer (shared::Device& device, maronel::network::MessageBroadcaster& b)
    : MeterServer (device, b)
{
}

void UacMeterServer::pollingTimerCallback()
{
    // 5 per call, sending when past 40: the 9th, 18th, 27th ... call.
    callCounter += 5;

    if (callCounter <= 40)
        return;

    sendMeters();
    callCounter = 0;
}

int UacMeterServer::getCallsUntilDue() const
{
    if (getGroupsTaken() == 0)
        return notDue;

    return (40 - callCounter) / 5 + 1;
}

#include "device_server/services/UacMeterServer.h"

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
    return (40 - callCounter) / 5 + 1;
}

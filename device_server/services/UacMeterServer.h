#pragma once

#include "device_server/services/MeterServer.h"
#include "device_server/usb/uac/PollingTimer.h"

/** The meter server of an Audio Class device, driven by the device's polling timer: it reads and
    sends on every ninth timer call (nominally every 90 ms at a call every 10 ms).
*/
class UacMeterServer : public MeterServer,
                       public UacLib::PollingTimer::Listener
{
public:
    using MeterServer::MeterServer;

    void pollingTimerCallback() override;

    /** The calls until the next send: the timer need not wake the message thread for the others. */
    int getCallsUntilDue() const override;

private:
    int callCounter = 0;
};

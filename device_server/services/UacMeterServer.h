#pragma once

#include "device_server/services/MeterServer.h"
#include "device_server/usb/uac/PollingTimer.h"

/** The meter server of an Audio Class device, driven by the device's polling timer: it reads and
    sends on every ninth timer call (nominally every 90 ms at a call every 10 ms).

    While no client takes the device's meters (or the device is not published) it tells the timer it
    is not due, and the device's meters are not read; a client that asks for them makes it due again.
*/
class UacMeterServer : public MeterServer,
                       public UacLib::PollingTimer::Listener
{
public:
    UacMeterServer (shared::Device& device, maronel::network::MessageBroadcaster& broadcaster);

    void pollingTimerCallback() override;

    /** The calls until the next send, or notDue while nobody takes the meters: the timer need not
        wake the message thread for the others.
    */
    int getCallsUntilDue() const override;

private:
    void takersChanged() override   { dueChanged(); }

    int callCounter = 0;
};

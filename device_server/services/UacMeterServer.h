#pragma once

#include "device_server/services/MeterServer.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "shared/network/nodes/INodeStateManager.h"

/** The meter server of an Audio Class device, driven by the device's polling timer: it reads and
    sends on every ninth timer call (nominally every 90 ms at a call every 10 ms).

    While no client is connected (or the device is not published) nobody would receive the levels, so
    it tells the timer it is not due, and the device's meters are not read; a client's arrival makes it
    due again.
*/
class UacMeterServer : public MeterServer,
                       public UacLib::PollingTimer::Listener,
                       private maronel::network::INodeStateManager::Listener
{
public:
    UacMeterServer (shared::Device& device, maronel::network::MessageBroadcaster& broadcaster);
    ~UacMeterServer() override;

    void pollingTimerCallback() override;

    /** The calls until the next send, or notDue without a client to send to: the timer need not wake
        the message thread for the others.
    */
    int getCallsUntilDue() const override;

    void valueTreeParentChanged (juce::ValueTree&) override;

private:
    void nodeConnected (maronel::network::INode*) override     { dueChanged(); }
    void nodeDisconnected (maronel::network::INode*) override  { dueChanged(); }
    void nodeRemoved (maronel::network::INode*) override       { dueChanged(); }

    maronel::network::MessageBroadcaster& broadcaster;
    int callCounter = 0;
};

#pragma once

#include "device_server/models/tavra_mini/MaronelDeviceControlsManager.h"
#include "shared/network/dispatch/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <unordered_map>

/** Brings the TAVRA Mini's own changes into its models.

    Models register a read-back handler per packed parameter id; every tick (10 ms while running) the
    synchroniser drains the device's queue of change records and calls the handler of each record's id, which
    reads the parameter back. A handler gets only the id, never a value. After the queue, the per-tick
    callback runs (the device interface sends the meter levels there).

    A failed read of the change records stops the timer for good: the error has gone to the controls
    manager's error handler, which stops the device's interface.

    Change record (4 bytes): parameter id, instance, unused, type. A record whose first byte is 0xFF ends
    the queue (and is dispatched like any other).

    Message thread only.
*/
class MaronelDeviceSynchroniser : public maronel::network::MessageThreadTimer
{
public:
    using Handler = std::function<void (int packedId)>;

    explicit MaronelDeviceSynchroniser (MaronelDeviceControlsManager& controls);
    ~MaronelDeviceSynchroniser() override;

    /** Calls the handler once at once (so the model reads the current value), then keeps it for the id
        unless the id already has a handler: the first registration stays. */
    void addHandler (int packedId, Handler handler);

    /** What runs after each tick's records (the meter levels are sent there). */
    void setTickCallback (std::function<void()> callback);

    void timerCallback() override;

    /** Calls every handler, as if each id had a change record: the models read everything back. */
    void readBackEverything();

    static constexpr int intervalMs = 10;

    /** At most this many records are read in one tick, so that a device that never ends its queue cannot
        hold the message thread; the rest are read in the next tick. */
    static constexpr int maxRecordsPerTick = 1024;

private:
    /** Reads and dispatches the queued records; false when a read failed. */
    bool readChanges();

    MaronelDeviceControlsManager& controls;
    std::unordered_map<int, Handler> handlers;
    std::function<void()> onTick;
};

#pragma once

#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniserHandler.h"

#include "device_server/usb/uac/PollingTimer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <vector>

namespace UacLib
{
    /** Reads the device's change queue and routes each change record to the handlers registered for its unit.

        The device queues a 4-byte record (selector, channel low, channel high, unit id) in one control
        of one of its extension units when it changes a control by itself; selector 0xFF means the
        queue is empty. One record is read per poll. A queue that overflowed gives the record with
        selector 0xFE instead of what it lost: then every registration reads all it registered for
        again, in registration order, since any of those changes may be among the lost ones. Runs on
        the message thread; must not outlive the UsbAudioDevice whose unit it holds.

        A control whose write the device refused is read again soon after (readBackLater), as if the
        device had queued its record: the tree follows what the device holds.
    */
    class UacStateSynchroniser : private juce::AsyncUpdater
    {
    public:
        using Handler = std::function<void (UacUnitControlId)>;
        using ReadBack = std::function<void()>;

        static constexpr uint8_t emptyQueueMarker = 0xFF;
        static constexpr uint8_t overflowMarker = 0xFE;

        UacStateSynchroniser (UacAudioUnitBase& queueUnit, uint8_t queueControlSelector);

        /** Calls the handler at once for every channel 0..channels-1 and, within a channel, every
            selector in order (so the caller reads the current state), then registers it for every
            later change record of the unit.

            After an overflow the same calls are made again, or, when given, readBack is called in
            their place: it reads what the registration covers, for one whose controls are no
            channel × selector grid (registered for 0 channels: what the caller read itself when it
            registered), or whose handler would answer a change by writing to the device.
        */
        void addHandler (uint8_t unitId, uint16_t channels, const std::vector<uint8_t>& selectors, Handler handler,
                         ReadBack readBack = {});

        /** The same for an object that implements the handler interface; it must outlive the synchroniser. */
        void addHandler (uint8_t unitId, uint16_t channels, const std::vector<uint8_t>& selectors,
                         UacStateSynchroniserHandler& handler);

        /** Reads one record of the change queue and delivers it. */
        void poll();

        /** Reads one record of the change queue: none when the queue is empty or the read failed.
            Touches nothing but the queue's control, so the polling timer's thread may call it.
        */
        std::optional<UacUnitControlId> readRecord() const;

        /** Calls the handlers registered for the record's unit, in registration order; for the
            overflow record (selector 0xFE, whatever the unit and channel) reads everything back.
        */
        void deliver (UacUnitControlId id);

        /** Each registration in registration order reads every control it registered for. */
        void readBackEverything();

        /** Delivers the control's record on the message thread once the current call is over; a
            control waits once however often it is asked for.
        */
        void readBackLater (UacUnitControlId id);

        /** Lets the timer read this queue on its thread and deliver each record here. */
        void attachTo (PollingTimer& timer);

        UacAudioUnitBase& getQueueUnit() const noexcept { return unit; }
        uint8_t getQueueControlSelector() const noexcept { return selector; }

    private:
        struct Registration
        {
            uint8_t unitId;
            uint16_t channels;
            std::vector<uint8_t> selectors;
            Handler handler;
            ReadBack readBack;
        };

        static void readRegistered (uint8_t unitId, uint16_t channels, const std::vector<uint8_t>& selectors, const Handler& handler);

        void handleAsyncUpdate() override;

        UacAudioUnitBase& unit;
        uint8_t selector;
        std::vector<Registration> handlers;
        std::vector<UacUnitControlId> waitingReadBacks;
    };
}

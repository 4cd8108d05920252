#pragma once

#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniserHandler.h"
#include "device_server/usb/uac/UacUnitBase.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace UacLib
{
    /** A clock selector (subtype 11): bNrInPins at 4, the clock-source ids of its pins from 5. Polled by
        a running timer, it reads on the timer's thread and is called on the message thread only for a change.
    */
    class UacClockSelector : public UacUnitBase,
                             public UacStateSynchroniserHandler,
                             public PollingTimer::Listener
    {
    public:
        static constexpr uint8_t selectorClockSelector = 1;

        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void clockSelectorChanged (UacClockSelector&) = 0;
        };

        using UacUnitBase::UacUnitBase;

        int getNumInPins() const noexcept { return getByte (4); }

        /** The clock-source id of input pin `pin` (0-based), 0 when there is no such pin. */
        uint8_t getSourceId (int pin) const;

        /** The last read selected input pin, 1-based; 0 before the first read. */
        uint8_t getSelectedPin() const noexcept { return selectedPin.load(); }

        /** Asks the driver to switch to the clock source with this entity id, found by its name. */
        UacStatus selectClockSource (int clockSourceId) const;

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        void handleStateChange (UacUnitControlId id) override;
        void pollingTimerCallback() override;
        bool pollsOnTimerThread() const override { return true; }
        bool pollOnTimerThread() override;

    private:
        std::optional<uint8_t> readPin() const;
        void select (uint8_t pin);

        std::atomic<uint8_t> selectedPin { 0 };   // written on the message thread
        std::vector<Listener*> listeners;

        std::mutex pendingLock;
        std::optional<uint8_t> pending;           // the last pin read on the timer's thread
    };
}

#pragma once

#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniserHandler.h"
#include "device_server/usb/uac/UacUnitBase.h"

#include <vector>

namespace UacLib
{
    /** A clock selector (subtype 11): bNrInPins at 4, the clock-source ids of its pins from 5. */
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
        uint8_t getSelectedPin() const noexcept { return selectedPin; }

        /** Asks the driver to switch to the clock source with this entity id, found by its name. */
        int selectClockSource (int clockSourceId) const;

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        void handleStateChange (UacUnitControlId id) override;
        void pollingTimerCallback() override;

    private:
        uint8_t selectedPin = 0;
        std::vector<Listener*> listeners;
    };
}

#pragma once

#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniserHandler.h"
#include "device_server/usb/uac/UacUnitBase.h"

#include <vector>

namespace UacLib
{
    /** A clock source (subtype 10). As a change handler or polling listener it keeps its last read
        sample rate and validity and tells its listeners when they change.
    */
    class UacClockSource : public UacUnitBase,
                           public UacStateSynchroniserHandler,
                           public PollingTimer::Listener
    {
    public:
        static constexpr uint8_t selectorSamplingFrequency = 1;
        static constexpr uint8_t selectorValidity = 2;

        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void clockSourceRateChanged (UacClockSource&) {}
            virtual void clockSourceValidityChanged (UacClockSource&) {}
        };

        using UacUnitBase::UacUnitBase;

        /** bmAttributes (byte 4). */
        uint8_t getAttributes() const noexcept { return getByte (4); }

        /** "EXTERNAL", "INTERNAL_FIXED", "INTERNAL_VARIABLE" or "INTERNAL_PROGRAMMABLE". */
        juce::String getClockTypeName() const;

        uint32_t getSampleRate() const noexcept { return sampleRate; }
        bool isValid() const noexcept           { return valid; }

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        void handleStateChange (UacUnitControlId id) override;
        void pollingTimerCallback() override;

    private:
        template <typename Callback>
        void callListeners (Callback&& callback);

        uint32_t sampleRate = 0;
        bool valid = false;
        std::vector<Listener*> listeners;
    };
}

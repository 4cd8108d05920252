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
    /** A clock source (subtype 10). As a change handler or polling listener it keeps its last read
        sample rate and validity and tells its listeners when they change. Polled by a running timer,
        it reads on the timer's thread and is called on the message thread only for a change.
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

        uint32_t getSampleRate() const noexcept { return sampleRate.load(); }
        bool isValid() const noexcept           { return valid.load(); }

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        void handleStateChange (UacUnitControlId id) override;
        void pollingTimerCallback() override;
        bool pollsOnTimerThread() const override { return true; }
        bool pollOnTimerThread() override;

    private:
        struct Reading
        {
            std::optional<uint32_t> rate;
            std::optional<bool> valid;
        };

        template <typename Callback>
        void callListeners (Callback&& callback);

        Reading read() const;
        bool differs (const Reading&) const;

        // Written on the message thread, compared on the timer's thread.
        std::atomic<uint32_t> sampleRate { 0 };
        std::atomic<bool> valid { false };
        std::vector<Listener*> listeners;

        std::mutex pendingLock;
        std::optional<Reading> pending;     // the last reading on the timer's thread
    };
}

/*
 * Keeps the sample rate and validity of a clock source as last read and reports them to listeners.
 * A change notice reads only the control it names and calls the listeners even if the value is the
 * same; polling reads both and calls them only for a value that differs. The timer's thread just
 * reads, compares and leaves the result in pending; storing the values and calling listeners is
 * left to the message thread.
 */
#include "device_server/usb/uac/UacClockSource.h"

#include <algorithm>

namespace UacLib
{
    juce::String UacClockSource::getClockTypeName() const
    {
        static const char* const names[] { "EXTERNAL", "INTERNAL_FIXED", "INTERNAL_VARIABLE", "INTERNAL_PROGRAMMABLE" };
        // The mask keeps the index within the four names: attributes of 7 give 3,
        // INTERNAL_PROGRAMMABLE.
        return names[getAttributes() & 3];
    }

    void UacClockSource::addListener (Listener* listener)
    {
        if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void UacClockSource::removeListener (Listener* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    template <typename Callback>
    void UacClockSource::callListeners (Callback&& callback)
    {
        // A copy, so that a listener may remove itself.
        for (auto* listener : std::vector<Listener*> (listeners))
            callback (*listener);
    }

    void UacClockSource::handleStateChange (UacUnitControlId id)
    {
        if (id.controlSelector == selectorSamplingFrequency)
        {
            int32_t rate = 0;

            if (getCur32 (selectorSamplingFrequency, 0, rate) != statusOk)
                return;

            sampleRate = uint32_t (rate);
            juce::Logger::writeToLog (juce::String (getId()) + " " + getClockTypeName() + ": " + juce::String (sampleRate.load()));
            callListeners ([this] (Listener& l) { l.clockSourceRateChanged (*this); });
        }
        else if (id.controlSelector == selectorValidity)
        {
            uint8_t byte = 0;

            if (getCur8 (selectorValidity, 0, byte) != statusOk)
                return;

            valid = byte != 0;
            juce::Logger::writeToLog (juce::String (getId()) + " " + getClockTypeName() + " valid: " + (valid ? "1" : "0"));
            callListeners ([this] (Listener& l) { l.clockSourceValidityChanged (*this); });
        }
    }

    UacClockSource::Reading UacClockSource::read() const
    {
        // As before the split: a failed rate read still reads the validity.
        Reading reading;
        int32_t rate = 0;

        // A failed read leaves its field empty, which later counts as no news, not as a rate of 0
        // or an invalid clock.
        if (getCur32 (selectorSamplingFrequency, 0, rate) == statusOk)
            reading.rate = uint32_t (rate);

        uint8_t byte = 0;

        if (getCur8 (selectorValidity, 0, byte) == statusOk)
            reading.valid = byte != 0;

        return reading;
    }

    bool UacClockSource::differs (const Reading& reading) const
    {
        return (reading.rate && *reading.rate != sampleRate) || (reading.valid && *reading.valid != valid);
    }

    bool UacClockSource::pollOnTimerThread()
    {
        auto reading = read();
        const auto changed = differs (reading);
        // Locked only after the device read, so a slow read cannot hold up the message thread.
        const std::lock_guard guard (pendingLock);
        pending = std::move (reading);
        return changed;
    }

    void UacClockSource::pollingTimerCallback()
    {
        std::optional<Reading> handedOver;

        {
            const std::lock_guard guard (pendingLock);
            handedOver.swap (pending);
        }

        const auto reading = handedOver ? *handedOver : read();

        // Compared again, since a change notice may have stored the same rate after the poll;
        // listeners are then not called twice.
        if (reading.rate && *reading.rate != sampleRate)
        {
            sampleRate = *reading.rate;
            juce::Logger::writeToLog ("Poll " + getClockTypeName() + " SR: " + juce::String (sampleRate.load()));
            callListeners ([this] (Listener& l) { l.clockSourceRateChanged (*this); });
        }

        // Handled after the rate: when both change, isValid still gives the old value during the
        // rate call.
        if (reading.valid && *reading.valid != valid)
        {
            valid = *reading.valid;
            juce::Logger::writeToLog ("Poll " + getClockTypeName() + " validity: " + (valid ? "1" : "0"));
            callListeners ([this] (Listener& l) { l.clockSourceValidityChanged (*this); });
        }
    }
}

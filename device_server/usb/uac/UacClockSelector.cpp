/*
 * Keeps the selected pin of a clock selector as last read and tells listeners when it changes. A
 * reading comes from a state-change notice or from polling, where the timer's thread leaves it in
 * pending for the message-thread callback to take. Both ways end in select, which drops an
 * unchanged pin. A switch requested here goes to the driver by source name and leaves selectedPin
 * alone until a later read shows it.
 */
#include "device_server/usb/uac/UacClockSelector.h"
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/UsbAudioDevice.h"

#include <algorithm>

namespace UacLib
{
    uint8_t UacClockSelector::getSourceId (int pin) const
    {
        if (pin < 0 || pin >= getNumInPins())
            return 0;

        // Pins count from 0 here but from 1 in selectedPin: selected pin 2 is getSourceId (1),
        // byte 6.
        return getByte (5 + size_t (pin));
    }

    UacStatus UacClockSelector::selectClockSource (int clockSourceId) const
    {
        auto* device = getOwner();
        auto* source = device != nullptr ? device->findClockSource (clockSourceId) : nullptr;

        if (source == nullptr)
            return statusFailed;

        const auto name = source->getName();

        if (name.isEmpty())
            return statusFailed;

        const auto result = ClockManager::getInstance()->setClockSource (*device, name);

        if (result != statusOk)
            device->writeRefused (UacUnitControlId { getId(), 0, selectorClockSelector });

        return result;
    }

    void UacClockSelector::addListener (Listener* listener)
    {
        if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void UacClockSelector::removeListener (Listener* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    std::optional<uint8_t> UacClockSelector::readPin() const
    {
        uint8_t pin = 0;

        if (getCur8 (selectorClockSelector, 0, pin) != statusOk)
            return std::nullopt;

        return pin;
    }

    void UacClockSelector::select (uint8_t pin)
    {
        if (pin == selectedPin)
            return;

        selectedPin = pin;
        juce::Logger::writeToLog (juce::String (getId()) + ": " + juce::String (pin));

        // Walks a copy, so a listener may add or remove listeners during its call.
        for (auto* listener : std::vector<Listener*> (listeners))
            listener->clockSelectorChanged (*this);
    }

    void UacClockSelector::handleStateChange (UacUnitControlId id)
    {
        if (id.controlSelector != selectorClockSelector)
            return;

        if (const auto pin = readPin())
            select (*pin);
    }

    bool UacClockSelector::pollOnTimerThread()
    {
        const auto pin = readPin();

        if (! pin)
            return false;

        const std::lock_guard guard (pendingLock);
        pending = pin;
        return *pin != selectedPin;
    }

    void UacClockSelector::pollingTimerCallback()
    {
        std::optional<uint8_t> pin;

        {
            const std::lock_guard guard (pendingLock);
            pin.swap (pending);
        }

        // Nothing is pending when the tick came from timerCallback without a poll before it, so
        // the device is read here.
        if (! pin)
            pin = readPin();

        if (pin)
            select (*pin);
    }
}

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

        return getByte (5 + size_t (pin));
    }

    int UacClockSelector::selectClockSource (int clockSourceId) const
    {
        auto* device = getOwner();
        auto* source = device != nullptr ? device->findClockSource (clockSourceId) : nullptr;

        if (source == nullptr)
            return statusFailed;

        const auto name = source->getName();

        if (name.isEmpty())
            return statusFailed;

        return ClockManager::getInstance()->setClockSource (*device, name);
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

    void UacClockSelector::handleStateChange (UacUnitControlId id)
    {
        if (id.controlSelector != selectorClockSelector)
            return;

        uint8_t pin = 0;

        if (getCur8 (selectorClockSelector, 0, pin) != statusOk || pin == selectedPin)
            return;

        selectedPin = pin;
        juce::Logger::writeToLog (juce::String (getId()) + ": " + juce::String (pin));

        for (auto* listener : std::vector<Listener*> (listeners))
            listener->clockSelectorChanged (*this);
    }

    void UacClockSelector::pollingTimerCallback()
    {
        handleStateChange ({ getId(), 0, selectorClockSelector });
    }
}

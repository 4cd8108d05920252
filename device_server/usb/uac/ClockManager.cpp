/*
 * Keeps one shared clock manager and forwards its calls to a replaceable implementation. The first
 * getInstance builds it over ClockManagerImpl and registers an owner that deletes it at JUCE's
 * shutdown. The mutex covers creation and deletion, not the calls made through the returned
 * pointer, which is valid until deleteInstance.
 */
#include "device_server/usb/uac/ClockManager.h"
#include "device_server/usb/uac/ClockManagerImpl.h"
#include "device_server/usb/uac/UacStatus.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace UacLib
{
    namespace
    {
        std::mutex instanceLock;
        ClockManager* instance = nullptr;

        // Deletes the clock manager with the framework's other shut-down objects.
        struct ClockManagerOwner : public juce::DeletedAtShutdown
        {
            ~ClockManagerOwner() override { ClockManager::deleteInstance(); }
        };
    }

    ClockManager* ClockManager::getInstance()
    {
        std::lock_guard<std::mutex> lock (instanceLock);

        if (instance == nullptr)
        {
            instance = new ClockManager (std::make_unique<ClockManagerImpl>());
            // Not leaked: the DeletedAtShutdown constructor registers the object with JUCE, which
            // deletes it at shutdown.
            new ClockManagerOwner();
        }

        return instance;
    }

    void ClockManager::deleteInstance()
    {
        std::lock_guard<std::mutex> lock (instanceLock);
        delete instance;
        // Reset so that a second deletion does nothing; a later getInstance would build a new
        // manager.
        instance = nullptr;
    }

    ClockManager::ClockManager (std::unique_ptr<ClockManagerImplBase> implementation)
        : impl (std::move (implementation))
    {
    }

    ClockManager::~ClockManager() = default;

    void ClockManager::setImplementation (std::unique_ptr<ClockManagerImplBase> implementation)
    {
        // The previous implementation is destroyed here. Null is accepted and makes the forwarding
        // calls answer statusFailed.
        impl = std::move (implementation);
    }

    UacStatus ClockManager::setClockSource (const UsbAudioDevice& device, const juce::String& name)
    {
        return impl != nullptr ? impl->setClockSource (device, name) : statusFailed;
    }

    UacStatus ClockManager::setSampleRate (const UsbAudioDevice& device, uint32_t rate)
    {
        return impl != nullptr ? impl->setSampleRate (device, rate) : statusFailed;
    }

    UacStatus ClockManager::getSampleRate (const UsbAudioDevice& device, uint32_t& rate)
    {
        return impl != nullptr ? impl->getSampleRate (device, rate) : statusFailed;
    }

    UacStatus ClockManager::getAsioBufferSize (int& size)
    {
        return impl != nullptr ? impl->getAsioBufferSize (size) : statusFailed;
    }

    UacStatus ClockManager::setAsioBufferSize (int size)
    {
        return impl != nullptr ? impl->setAsioBufferSize (size) : statusFailed;
    }

    // These free functions create the shared manager if nothing has used it yet.
    UacStatus getAsioBufferSize (int& size)   { return ClockManager::getInstance()->getAsioBufferSize (size); }
    UacStatus setAsioBufferSize (int size)    { return ClockManager::getInstance()->setAsioBufferSize (size); }
}

#include "device_server/usb/uac/UsbDevicesImpl.h"

#include "device_server/usb/uac/UsbDevices.h"

#include <algorithm>
#include <condition_variable>
#include <utility>

namespace UacLib
{
    namespace
    {
        // How often a wait for the message thread looks whether the thread is asked to exit.
        constexpr int exitCheckMs = 20;

        /** A call handed to the message thread, which the waiting thread can abandon as long as the
            message thread has not started it.
        */
        struct PendingCall
        {
            enum class State { pending, running, done, abandoned };

            std::mutex lock;
            std::condition_variable changed;
            State state = State::pending;
            std::function<void()> function;
        };
    }

    UsbDevicesImpl::UsbDevicesImpl (UsbDevices& o, std::unique_ptr<UsbAudioDriver> d)
        : juce::Thread ("UsbDevicesImpl"), owner (o), driver (d != nullptr ? std::move (d) : std::make_unique<UsbAudioDriver>())
    {
        // Registered before the first scan, so that a change made while it runs signals the thread
        // (which then scans again) instead of going unheard until the next one.
        if (pnpEvent.isValid() && driver->isLoaded())
            pnpRegistered = driver->registerPnpNotification (pnpEvent.getNativeHandle()) == TSTATUS_SUCCESS;

        // No listener can be registered yet: devices found now are reported through getDevices only.
        scan (false);
        startThread();
    }

    UsbDevicesImpl::~UsbDevicesImpl()
    {
        // The thread may be waiting for the message thread (this one, usually): asking it to exit
        // makes it abandon that wait, so joining cannot block, and nothing it uses is gone before.
        signalThreadShouldExit();
        pnpEvent.signal();
        notify();
        stopThread (-1);

        if (pnpRegistered)
            driver->unregisterPnpNotification();

        const std::lock_guard lock (listLock);
        devices.clear();
    }

    void UsbDevicesImpl::run()
    {
        // Sleeps until the driver signals a change (the destructor and requestScan signal too); while a
        // device is refused it wakes every refusedRetryMs as well, and scans without a signal.
        while (! threadShouldExit())
        {
            const auto timeout = getRefusedDevices().empty() ? -1 : refusedRetryMs;
            const auto signalled = pnpEvent.isValid() ? pnpEvent.wait (timeout) : wait (timeout);

            if (threadShouldExit())
                break;

            if (signalled)
                scanDevices();
            else if (timeout >= 0)
                scan (true, false);
        }
    }

    void UsbDevicesImpl::scanDevices()
    {
        scan (true);
    }

    void UsbDevicesImpl::requestScan()
    {
        if (pnpEvent.isValid())
            pnpEvent.signal();
        else
            notify();
    }

    std::vector<UsbDeviceHandle*> UsbDevicesImpl::getDevices() const
    {
        const std::lock_guard lock (listLock);
        std::vector<UsbDeviceHandle*> handles;

        for (const auto& known : devices)
            if (known->reported && known->device->getHandle() != nullptr)
                handles.push_back (known->device->getHandle());

        return handles;
    }

    std::vector<UsbAudioDriver::RefusedDevice> UsbDevicesImpl::getRefusedDevices() const
    {
        const std::lock_guard lock (listLock);
        return refused;
    }

    void UsbDevicesImpl::updateRefused (bool reportToListeners)
    {
        auto now = driver->getRefusedDevices();
        std::vector<UsbAudioDriver::RefusedDevice> before;

        {
            const std::lock_guard lock (listLock);

            if (now == refused)
                return;

            before = std::exchange (refused, now);
        }

        // Each port once, as it is refused: not every refused port again whenever another is.
        for (const auto& device : now)
            if (std::find (before.begin(), before.end(), device) == before.end())
                juce::Logger::writeToLog ("Refused device at " + device.location + ": " + driver->getStatusCodeString (device.reason));

        if (reportToListeners)
            callOnMessageThread ([this] { owner.listeners.call ([] (UsbDevices::Listener& l) { l.refusedDevicesChanged(); }); });
    }

    bool UsbDevicesImpl::callOnMessageThread (std::function<void()> function)
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (messageManager == nullptr)
            return false;

        if (messageManager->isThisTheMessageThread())
        {
            function();
            return true;
        }

        auto call = std::make_shared<PendingCall>();
        call->function = std::move (function);

        const bool posted = juce::MessageManager::callAsync ([call]
        {
            {
                const std::lock_guard lock (call->lock);

                if (call->state != PendingCall::State::pending)
                    return;

                call->state = PendingCall::State::running;
            }

            call->function();

            const std::lock_guard lock (call->lock);
            call->state = PendingCall::State::done;
            call->changed.notify_all();
        });

        if (! posted)
            return false;

        std::unique_lock lock (call->lock);

        for (;;)
        {
            if (call->state == PendingCall::State::done)
                return true;

            if (call->state == PendingCall::State::pending && threadShouldExit())
            {
                call->state = PendingCall::State::abandoned;
                return false;
            }

            // A call already running is waited for: it finishes, since the message thread runs it.
            call->changed.wait_for (lock, std::chrono::milliseconds (exitCheckMs));
        }
    }

    bool UsbDevicesImpl::isKnown (const juce::String& uid) const
    {
        for (const auto& known : devices)
            if (known->device->getUid() == uid)
                return true;

        return false;
    }

    bool UsbDevicesImpl::findAndReopen (UsbDeviceImpl& device)
    {
        bool present = false;

        // The count is read again for every index: devices may come and go during the walk.
        for (uint32_t index = 0; index < driver->getDeviceCount(); ++index)
        {
            TUsbAudioHandle temporary = 0;

            if (driver->openDeviceByIndex (index, temporary) != TSTATUS_SUCCESS)
                continue;

            juce::String instanceId;
            const auto status = driver->getDeviceInstanceIdString (temporary, instanceId);
            driver->closeDevice (temporary);

            if (status == TSTATUS_SUCCESS && instanceId == device.getUid())
            {
                present = true;
                device.reopenAt (index);
            }
        }

        return present;
    }

    bool UsbDevicesImpl::reportRemoval (KnownDevice& known, bool reportToListeners)
    {
        auto* handle = known.device->getHandle();

        auto report = [this, &known, handle]
        {
            {
                const std::lock_guard lock (listLock);
                known.reported = false;
            }

            if (handle != nullptr)
                owner.listeners.call ([handle] (UsbDevices::Listener& l) { l.usbDeviceRemoved (handle); });
        };

        // A device that was never reported (no handle) is never reported gone either.
        if (reportToListeners && handle != nullptr)
            return callOnMessageThread (report);

        const std::lock_guard lock (listLock);
        known.reported = false;
        return true;
    }

    void UsbDevicesImpl::reportArrival (KnownDevice& known, bool reportToListeners)
    {
        auto* handle = known.device->getHandle();

        if (handle == nullptr)
            return;

        if (! reportToListeners)
        {
            const std::lock_guard lock (listLock);
            known.reported = true;
            return;
        }

        // Visibility through getDevices and the report change together on the message thread, so a
        // reader there sees the device either before its report or through it, never both.
        callOnMessageThread ([this, &known, handle]
        {
            {
                const std::lock_guard lock (listLock);
                known.reported = true;
            }

            owner.listeners.call ([handle] (UsbDevices::Listener& l) { l.usbDeviceAdded (handle); });
        });
    }

    void UsbDevicesImpl::scan (bool reportToListeners, bool logCount)
    {
        if (! driver->isLoaded() || driver->enumerateDevices() != TSTATUS_SUCCESS)
            return;

        listedCount = driver->getDeviceCount();

        // A retry while a device is refused logs the count only when it changed.
        if (const auto count = listedCount.load(); logCount || count != loggedCount)
        {
            loggedCount = count;
            juce::Logger::writeToLog ("Num Connected Devices: " + juce::String (count));
        }
        updateRefused (reportToListeners);

        // Only this thread changes the list, so it reads it without the lock; it takes the lock to
        // change it, and never holds it while waiting for the message thread.
        std::vector<KnownDevice*> gone;

        for (const auto& known : devices)
            if (! findAndReopen (*known->device))
                gone.push_back (known.get());

        for (auto* known : gone)
        {
            if (reportToListeners && threadShouldExit())
                return;

            if (! reportRemoval (*known, reportToListeners))
                return; // the report was abandoned: the thread is stopping

            const std::lock_guard lock (listLock);
            devices.erase (std::find_if (devices.begin(), devices.end(), [known] (const auto& d) { return d.get() == known; }));
        }

        for (uint32_t index = 0; index < driver->getDeviceCount(); ++index)
        {
            if (reportToListeners && threadShouldExit())
                return;

            TUsbAudioHandle temporary = 0;

            if (driver->openDeviceByIndex (index, temporary) != TSTATUS_SUCCESS)
                continue;

            juce::String instanceId;

            if (driver->getDeviceInstanceIdString (temporary, instanceId) != TSTATUS_SUCCESS || isKnown (instanceId))
            {
                driver->closeDevice (temporary);
                continue;
            }

            auto known = std::make_unique<KnownDevice>();
            known->device = std::make_unique<UsbDeviceImpl> (*driver, index, temporary, instanceId);

            // A device whose identity cannot be read stays listed, so it is not created again at
            // every scan, but it is never reported. One that left during the read is not kept: else
            // the same device back under its id before the next scan would be taken for it, unread.
            const auto identity = known->device->readIdentity (temporary);
            driver->closeDevice (temporary);

            if (identity == TSTATUS_DEVICE_DISCONNECTED)
                continue;

            auto& added = *known;

            {
                const std::lock_guard lock (listLock);
                devices.push_back (std::move (known));
            }

            reportArrival (added, reportToListeners);
        }
    }
}

#include "platform/usbaudio_sim/Simulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#ifndef USBAUDIO_SIM_DEVICES_DIR
 #define USBAUDIO_SIM_DEVICES_DIR ""
#endif

namespace usbaudiosim
{
    namespace
    {
        void copyText (const std::u16string& text, char16_t* buffer, size_t capacity)
        {
            const auto count = std::min (text.size(), capacity - 1);
            std::copy (text.begin(), text.begin() + (std::ptrdiff_t) count, buffer);
            buffer[count] = 0;
        }

        std::string folderOfThisLibrary()
        {
            Dl_info info {};

            if (dladdr ((void*) &folderOfThisLibrary, &info) == 0 || info.dli_fname == nullptr)
                return {};

            std::string path (info.dli_fname);
            const auto slash = path.rfind ('/');
            return slash == std::string::npos ? std::string (".") : path.substr (0, slash);
        }

        bool isRegularFile (const std::string& path)
        {
            struct stat info {};
            return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
        }
    }

    Simulator& Simulator::get()
    {
        static Simulator simulator;
        return simulator;
    }

    Simulator::Simulator() = default;

    void Simulator::countCall (const char* functionName)
    {
        const std::lock_guard guard (lock);
        ++callCounts[functionName];
    }

    void Simulator::signalPnp()
    {
        const uint64_t one = 1;

        for (const auto event : { arrivalEvent, removalEvent })
        {
            if (event >= 0)
            {
                [[maybe_unused]] const auto written = ::write (event, &one, sizeof (one));

                if (removalEvent == arrivalEvent)
                    break;
            }
        }
    }

    TUsbAudioStatus Simulator::registerPnp (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal)
    {
        const std::lock_guard guard (lock);
        arrivalEvent = arrival;
        removalEvent = removal;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::unregisterPnp()
    {
        // Under the lock: once this returns, no plug or unplug writes to the caller's events.
        const std::lock_guard guard (lock);
        arrivalEvent = removalEvent = -1;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::enumerate()
    {
        const std::lock_guard guard (lock);
        snapshot.assign (plugged.begin(), plugged.end());
        return TSTATUS_SUCCESS;
    }

    uint32_t Simulator::getDeviceCount()
    {
        const std::lock_guard guard (lock);
        return (uint32_t) snapshot.size();
    }

    TUsbAudioStatus Simulator::open (uint32_t index, TUsbAudioHandle* handle)
    {
        const std::lock_guard guard (lock);

        if (handle == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        if (index >= snapshot.size())
            return TSTATUS_INVALID_INDEX;

        auto device = snapshot[index].lock();

        if (device == nullptr || std::find (plugged.begin(), plugged.end(), device) == plugged.end())
            return TSTATUS_DEVICE_DISCONNECTED;

        if (auto failure = device->takeFailure ("open"))
            return *failure;

        *handle = nextHandle++;
        handles[*handle] = device;
        ++device->openHandles;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::close (TUsbAudioHandle handle)
    {
        const std::lock_guard guard (lock);
        const auto found = handles.find (handle);

        if (found == handles.end())
            return TSTATUS_INVALID_HANDLE;

        if (auto device = found->second.lock())
        {
            if (auto failure = device->takeFailure ("close"))
                return *failure;

            --device->openHandles;
        }

        handles.erase (found);
        return TSTATUS_SUCCESS;
    }

    Simulator::DevicePtr Simulator::deviceFor (TUsbAudioHandle handle, TUsbAudioStatus& status)
    {
        const auto found = handles.find (handle);

        if (found == handles.end())
        {
            status = TSTATUS_INVALID_HANDLE;
            return nullptr;
        }

        auto device = found->second.lock();

        if (device == nullptr || std::find (plugged.begin(), plugged.end(), device) == plugged.end())
        {
            status = TSTATUS_DEVICE_DISCONNECTED;
            return nullptr;
        }

        status = TSTATUS_SUCCESS;
        return device;
    }

    template <typename Call>
    TUsbAudioStatus Simulator::withDevice (TUsbAudioHandle handle, bool argumentsValid, const char* failureName, Call&& call)
    {
        const std::lock_guard guard (lock);
        TUsbAudioStatus status;
        const auto device = deviceFor (handle, status);

        if (device == nullptr)
            return status;

        if (! argumentsValid)
            return TSTATUS_INVALID_PARAMETER;

        if (failureName != nullptr)
            if (auto failure = device->takeFailure (failureName))
                return *failure;

        return call (*device);
    }

    TUsbAudioStatus Simulator::getInstanceId (TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars)
    {
        return withDevice (handle, buffer != nullptr && maxChars > 0, "instanceId", [&] (SimulatedDevice& device)
        {
            if (device.getInstanceId().size() >= maxChars)
                return TSTATUS_BUFFER_TOO_SMALL;

            copyText (device.getInstanceId(), buffer, maxChars);
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::getProperties (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)
    {
        return withDevice (handle, properties != nullptr, "properties", [&] (SimulatedDevice& device)
        {
            const auto& d = device.getDescription();
            std::memset (properties, 0, sizeof (*properties));
            properties->usbVendorId = d.vendorId;
            properties->usbProductId = d.productId;
            properties->usbRevisionId = d.bcdDevice;
            copyText (d.serialNumber, properties->serialNumberString, TUSBAUDIO_MAX_STRING_CHARS);
            copyText (d.productName, properties->productString, TUSBAUDIO_MAX_STRING_CHARS);
            copyText (d.manufacturerName, properties->manufacturerString, TUSBAUDIO_MAX_STRING_CHARS);
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::getConfigDescriptor (TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned)
    {
        return withDevice (handle, buffer != nullptr && returned != nullptr, "configDescriptor", [&] (SimulatedDevice& device)
        {
            const auto& bytes = device.getDescription().configurationDescriptor;

            if (bytes.empty())
                return TSTATUS_NOT_SUPPORTED;

            if (bytes.size() > size)
                return TSTATUS_BUFFER_TOO_SMALL;

            std::memcpy (buffer, bytes.data(), bytes.size());
            *returned = (uint32_t) bytes.size();
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::getString (TUsbAudioHandle handle, uint8_t index, uint16_t, char16_t* buffer, uint32_t maxChars)
    {
        return withDevice (handle, buffer != nullptr && maxChars > 0, "string", [&] (SimulatedDevice& device)
        {
            const auto& strings = device.getDescription().strings;
            const auto found = strings.find (index);

            // A device stalls a request for a string it does not have.
            if (found == strings.end())
                return TSTATUS_REQUEST_STALLED;

            copyText (found->second, buffer, maxChars);
            return TSTATUS_SUCCESS;
        });
    }

    // Requests take their injected failures in the device, which matches them against the request itself.
    TUsbAudioStatus Simulator::requestGet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                           void* buffer, uint32_t size, uint32_t* transferred)
    {
        return withDevice (handle, (buffer != nullptr || size == 0) && transferred != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            return device.handleGet (entity, request, selector, channel, static_cast<uint8_t*> (buffer), size, *transferred);
        });
    }

    TUsbAudioStatus Simulator::requestSet (TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                           const void* data, uint32_t size, uint32_t* transferred)
    {
        const std::lock_guard guard (lock);
        const auto status = withDevice (handle, (data != nullptr || size == 0) && transferred != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            return device.handleSet (entity, request, selector, channel, static_cast<const uint8_t*> (data), size, *transferred);
        });

        // A device told to reboot answers the request, then leaves the bus and comes back.
        TUsbAudioStatus found;

        if (const auto device = deviceFor (handle, found); device != nullptr && device->takeRebootRequest())
        {
            plugged.erase (std::find (plugged.begin(), plugged.end(), device));
            plugged.push_back (device->rebooted());
            signalPnp();
        }

        return status;
    }

    TUsbAudioStatus Simulator::getClockSources (TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count)
    {
        return withDevice (handle, records != nullptr && count != nullptr, "clock", [&] (SimulatedDevice& device)
        {
            const auto& sources = device.getClockSources();
            *count = (uint32_t) std::min<size_t> (capacity, sources.size());

            for (uint32_t i = 0; i < *count; ++i)
            {
                auto& record = records[i];
                std::memset (&record, 0, sizeof (record));
                record.clockSourceId = sources[i].id;
                record.clockSourceUnitId = sources[i].unitId;
                record.clockSelectorPinNumber = sources[i].selectorPin;
                record.clockIsValid = device.isClockValid (sources[i]) ? 1 : 0;
                record.sampleRateSetSupported = sources[i].sampleRateSetSupported ? 1 : 0;
                copyText (sources[i].name, record.clockNameString, std::size (record.clockNameString));
            }

            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::getCurrentClockSource (TUsbAudioHandle handle, TUsbAudioClockSource* record)
    {
        // The "clock" failure is taken once, by the getClockSources call inside.
        return withDevice (handle, record != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            TUsbAudioClockSource all[64];
            uint32_t count = 0;

            if (const auto result = getClockSources (handle, 64, all, &count); result != TSTATUS_SUCCESS)
                return result;

            for (uint32_t i = 0; i < count; ++i)
            {
                if (all[i].clockSourceId == device.getCurrentClockSource())
                {
                    *record = all[i];
                    return TSTATUS_SUCCESS;
                }
            }

            return TSTATUS_NOT_SUPPORTED;
        });
    }

    TUsbAudioStatus Simulator::setCurrentClockSource (TUsbAudioHandle handle, uint32_t clockSourceId)
    {
        return withDevice (handle, true, nullptr, [&] (SimulatedDevice& device) { return device.setCurrentClockSource (clockSourceId); });
    }

    TUsbAudioStatus Simulator::getSampleRates (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count)
    {
        return withDevice (handle, rates != nullptr && count != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            const auto& supported = device.getDescription().sampleRates;
            *count = (uint32_t) std::min<size_t> (capacity, supported.size());
            std::copy (supported.begin(), supported.begin() + *count, rates);
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::getSampleRate (TUsbAudioHandle handle, uint32_t* rate)
    {
        return withDevice (handle, rate != nullptr, "sampleRate", [&] (SimulatedDevice& device)
        {
            *rate = device.getSampleRate();
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::setSampleRate (TUsbAudioHandle handle, uint32_t rate)
    {
        return withDevice (handle, true, nullptr, [&] (SimulatedDevice& device) { return device.setSampleRate (rate); });
    }

    TUsbAudioStatus Simulator::getAsioInstance (uint32_t index, TUsbAudioAsioInstanceDetails* details)
    {
        const std::lock_guard guard (lock);

        if (details == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        if (! asio.present || index != 0)
            return TSTATUS_INVALID_INDEX;

        std::memset (details, 0, sizeof (*details));
        details->asioInstanceId = asio.instanceId;
        details->processId = (uint32_t) ::getpid();
        details->minBufferSizeSamples = asio.minimum;
        details->maxBufferSizeSamples = asio.maximum;
        details->preferredBufferSizeSamples = asio.current;
        details->sampleRate = plugged.empty() ? 48000 : plugged.front()->getSampleRate();
        details->currentBufferSizeSamples = asio.current;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::setAsioBufferSize (uint32_t asioInstanceId, uint32_t size)
    {
        const std::lock_guard guard (lock);

        if (! asio.present || asioInstanceId != asio.instanceId)
            return TSTATUS_INVALID_HANDLE;

        if (size < asio.minimum || size > asio.maximum)
            return TSTATUS_INVALID_PARAMETER;

        asio.current = size;
        return TSTATUS_SUCCESS;
    }

    Simulator::DevicePtr Simulator::findPlugged (const std::string& nameOrId)
    {
        const auto id = toUtf16 (nameOrId);

        for (const auto& device : plugged)
            if (device->getInstanceId() == id)
                return device;

        for (const auto& device : plugged)
            if (device->getDescription().name == nameOrId)
                return device;

        throw std::invalid_argument ("no plugged device " + nameOrId);
    }

    std::string Simulator::resolveDescriptionPath (const std::string& nameOrPath) const
    {
        if (nameOrPath.find ('/') != std::string::npos || nameOrPath.ends_with (".json"))
        {
            if (! isRegularFile (nameOrPath))
                throw std::invalid_argument ("no device description file " + nameOrPath);

            return nameOrPath;
        }

        if (nameOrPath.empty() || nameOrPath.find ("..") != std::string::npos)
            throw std::invalid_argument ("bad device description name");

        std::vector<std::string> folders;

        if (const auto* fromEnvironment = std::getenv ("TAVRA_USBAUDIO_SIM_DEVICES"))
        {
            std::stringstream list (fromEnvironment);
            std::string folder;

            while (std::getline (list, folder, ':'))
                if (! folder.empty())
                    folders.push_back (folder);
        }

        if (const auto here = folderOfThisLibrary(); ! here.empty())
            folders.push_back (here + "/usbaudio-sim-devices");

        folders.push_back (USBAUDIO_SIM_DEVICES_DIR);

        for (const auto& folder : folders)
        {
            const auto candidate = folder + "/" + nameOrPath + ".json";

            if (! folder.empty() && isRegularFile (candidate))
                return candidate;
        }

        throw std::invalid_argument ("no device description named " + nameOrPath);
    }

    std::string Simulator::plug (const std::vector<std::string>& arguments)
    {
        auto description = DeviceDescription::fromFile (resolveDescriptionPath (arguments[0]));
        std::u16string instanceId;

        if (arguments.size() == 2)
            instanceId = toUtf16 (arguments[1]);
        else if (! description.instanceId.empty())
            instanceId = description.instanceId;
        else
            instanceId = toUtf16 ("USB\\VID_" + formatHexWord (description.vendorId).substr (2) + "&PID_" + formatHexWord (description.productId).substr (2)
                                  + "\\" + (description.serialNumber.empty() ? std::string ("SIM") : toUtf8 (description.serialNumber)));

        if (instanceId.empty() || instanceId.size() >= 512)
            throw std::invalid_argument ("an instance id has 1 to 511 characters");

        auto isTaken = [this] (const std::u16string& id)
        {
            return std::any_of (plugged.begin(), plugged.end(), [&id] (const auto& d) { return d->getInstanceId() == id; });
        };

        if (arguments.size() == 2 && isTaken (instanceId))
            throw std::invalid_argument ("a device with instance id " + arguments[1] + " is plugged already");

        // A second device from the same description without an id of its own gets a numbered one.
        const auto base = instanceId;

        for (int n = 2; isTaken (instanceId); ++n)
            instanceId = base + toUtf16 ("&" + std::to_string (n));

        plugged.push_back (std::make_shared<SimulatedDevice> (std::move (description), instanceId));
        signalPnp();
        return toUtf8 (instanceId);
    }

    TUsbAudioStatus Simulator::loadFirmware (const void* image, uint32_t size)
    {
        const std::lock_guard guard (lock);
        return dfu.load (image, size);
    }

    TUsbAudioStatus Simulator::startDfu (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags)
    {
        const std::lock_guard guard (lock);
        const auto device = deviceIndex < snapshot.size() ? snapshot[deviceIndex].lock() : nullptr;
        const bool present = device != nullptr && std::find (plugged.begin(), plugged.end(), device) != plugged.end();
        return dfu.start (present, deviceIndex, imageIndex, flags);
    }

    TUsbAudioStatus Simulator::getDfuStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion)
    {
        const std::lock_guard guard (lock);
        return dfu.readStatus (state, bytesDone, bytesTotal, completion);
    }

    TUsbAudioStatus Simulator::endDfu()
    {
        const std::lock_guard guard (lock);
        return dfu.end();
    }

    TUsbAudioStatus Simulator::unloadFirmware()
    {
        const std::lock_guard guard (lock);
        return dfu.unload();
    }
}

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
        std::vector<std::string> splitWords (const std::string& line)
        {
            std::vector<std::string> words;
            std::string word;
            bool quoted = false, inWord = false;

            for (const char c : line)
            {
                if (c == '"')
                {
                    quoted = ! quoted;
                    inWord = true;
                }
                else if (! quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
                {
                    if (inWord)
                        words.push_back (word);

                    word.clear();
                    inWord = false;
                }
                else
                {
                    word += c;
                    inWord = true;
                }
            }

            if (inWord)
                words.push_back (word);

            return words;
        }

        int64_t parseNumber (const std::string& text, int64_t minimum, int64_t maximum, const char* what)
        {
            try
            {
                size_t used = 0;
                const auto value = std::stoll (text, &used, 0);

                if (used == text.size() && value >= minimum && value <= maximum)
                    return value;
            }
            catch (const std::exception&) {}

            throw std::invalid_argument (std::string ("bad ") + what + ": " + text);
        }

        uint8_t parseByte (const std::string& text, const char* what)
        {
            return (uint8_t) parseNumber (text, 0, 255, what);
        }

        uint32_t parseStatus (const std::string& text)
        {
            if (text == "stall")   return TSTATUS_REQUEST_STALLED;
            if (text == "error")   return TSTATUS_REQUEST_FAILED;
            if (text == "timeout") return TSTATUS_TIMEOUT;
            if (text == "gone")    return TSTATUS_DEVICE_DISCONNECTED;
            return (uint32_t) parseNumber (text, 1, 0xffffffffLL, "status");
        }

        void copyText (const std::u16string& text, char16_t* buffer, size_t capacity)
        {
            const auto count = std::min (text.size(), capacity - 1);
            std::copy (text.begin(), text.begin() + (std::ptrdiff_t) count, buffer);
            buffer[count] = 0;
        }

        std::string hex4 (uint32_t value)
        {
            char text[16];
            std::snprintf (text, sizeof (text), "0x%04X", value);
            return text;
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

        const char* helpText =
            "plug <description> [instance-id]       plug a device (a name in the devices folders or a .json path)\n"
            "unplug <device>|all                    unplug a device, or every device\n"
            "replug <device>                        unplug and plug again at once (one notification; last in the list)\n"
            "list                                   the plugged devices\n"
            "set <device> <entity> <selector> <channel> <hex> [noqueue]\n"
            "                                       change a control on the device (queues its change record)\n"
            "get <device> <entity> <selector> <channel>\n"
            "set-mem <device> <entity> <address> <hex>\n"
            "get-mem <device> <entity> <address> <length>\n"
            "                                       device memory at a MEM address (a record number)\n"
            "notify <device> <entity> <selector> <channel>   queue a change record only\n"
            "fail <device> <operation> [direction=get|set] [request=cur|range|mem] [entity=n] [selector=n]\n"
            "     [channel=n] [status=stall|error|timeout|gone|n] [count=n]\n"
            "                                       make matching calls fail (operation: request, open, close,\n"
            "                                       instanceId, properties, configDescriptor, string, clock, sampleRate)\n"
            "clear-failures <device>\n"
            "log <device>                           every request the device received, oldest first\n"
            "clear-log <device>\n"
            "asio <size>|none                       the driver's ASIO buffer size, or no ASIO instance\n"
            "calls                                  how often each driver function was called\n"
            "clear-calls\n"
            "<device> is an instance id or a description name (the first plugged device of that name).\n";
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
        return withDevice (handle, (data != nullptr || size == 0) && transferred != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            return device.handleSet (entity, request, selector, channel, static_cast<const uint8_t*> (data), size, *transferred);
        });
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

    std::string Simulator::plug (const std::vector<std::string>& words)
    {
        if (words.size() < 2 || words.size() > 3)
            throw std::invalid_argument ("usage: plug <description> [instance-id]");

        auto description = DeviceDescription::fromFile (resolveDescriptionPath (words[1]));
        std::u16string instanceId;

        if (words.size() == 3)
            instanceId = toUtf16 (words[2]);
        else if (! description.instanceId.empty())
            instanceId = description.instanceId;
        else
            instanceId = toUtf16 ("USB\\VID_" + hex4 (description.vendorId).substr (2) + "&PID_" + hex4 (description.productId).substr (2)
                                  + "\\" + (description.serialNumber.empty() ? std::string ("SIM") : toUtf8 (description.serialNumber)));

        if (instanceId.empty() || instanceId.size() >= 512)
            throw std::invalid_argument ("an instance id has 1 to 511 characters");

        auto isTaken = [this] (const std::u16string& id)
        {
            return std::any_of (plugged.begin(), plugged.end(), [&id] (const auto& d) { return d->getInstanceId() == id; });
        };

        if (words.size() == 3 && isTaken (instanceId))
            throw std::invalid_argument ("a device with instance id " + words[2] + " is plugged already");

        // A second device from the same description without an id of its own gets a numbered one.
        const auto base = instanceId;

        for (int n = 2; isTaken (instanceId); ++n)
            instanceId = base + toUtf16 ("&" + std::to_string (n));

        plugged.push_back (std::make_shared<SimulatedDevice> (std::move (description), instanceId));
        signalPnp();
        return toUtf8 (instanceId);
    }

    bool Simulator::execute (const std::string& commandLine, std::string& reply)
    {
        const std::lock_guard guard (lock);
        reply.clear();

        try
        {
            const auto words = splitWords (commandLine);

            if (words.empty())
                throw std::invalid_argument ("empty command");

            const auto& command = words[0];
            auto need = [&words] (size_t count, const char* usage)
            {
                if (words.size() != count)
                    throw std::invalid_argument (std::string ("usage: ") + usage);
            };

            if (command == "help")
            {
                reply = helpText;
            }
            else if (command == "plug")
            {
                reply = plug (words);
            }
            else if (command == "unplug")
            {
                need (2, "unplug <device>|all");

                if (words[1] == "all")
                {
                    if (! plugged.empty())
                    {
                        plugged.clear();
                        signalPnp();
                    }
                }
                else
                {
                    const auto device = findPlugged (words[1]);
                    plugged.erase (std::find (plugged.begin(), plugged.end(), device));
                    signalPnp();
                }
            }
            else if (command == "replug")
            {
                // Unplugged and plugged again before anyone enumerates: same instance id, fresh state.
                need (2, "replug <device>");
                const auto device = findPlugged (words[1]);
                plugged.erase (std::find (plugged.begin(), plugged.end(), device));
                plugged.push_back (std::make_shared<SimulatedDevice> (device->getDescription(), device->getInstanceId()));
                signalPnp();
            }
            else if (command == "list")
            {
                for (const auto& device : plugged)
                {
                    const auto& d = device->getDescription();
                    reply += toUtf8 (device->getInstanceId()) + " name=" + d.name + " vid=" + hex4 (d.vendorId)
                           + " pid=" + hex4 (d.productId) + " handles=" + std::to_string (device->openHandles)
                           + " queued=" + std::to_string (device->getNumQueuedChanges()) + "\n";
                }
            }
            else if (command == "set")
            {
                if (words.size() != 6 && ! (words.size() == 7 && words[6] == "noqueue"))
                    throw std::invalid_argument ("usage: set <device> <entity> <selector> <channel> <hex> [noqueue]");

                const auto value = parseHexBytes (words[5]);

                if (value.empty())
                    throw std::invalid_argument ("a control value has at least one byte");

                findPlugged (words[1])->setControlFromDevice ({ parseByte (words[2], "entity"), parseByte (words[3], "selector"),
                                                               parseByte (words[4], "channel") },
                                                             value, words.size() == 6);
            }
            else if (command == "get")
            {
                need (5, "get <device> <entity> <selector> <channel>");
                const auto value = findPlugged (words[1])->getControl ({ parseByte (words[2], "entity"), parseByte (words[3], "selector"),
                                                                         parseByte (words[4], "channel") });

                if (! value.has_value())
                    throw std::invalid_argument ("no such control");

                reply = formatHexBytes (*value);
            }
            else if (command == "set-mem")
            {
                need (5, "set-mem <device> <entity> <address> <hex>");

                if (! findPlugged (words[1])->setMemoryFromDevice (parseByte (words[2], "entity"),
                                                                   (uint32_t) parseNumber (words[3], 0, 0xffff, "address"),
                                                                   parseHexBytes (words[4])))
                    throw std::invalid_argument ("no memory region answers for that address, or the bytes do not fit in it");
            }
            else if (command == "get-mem")
            {
                need (5, "get-mem <device> <entity> <address> <length>");
                const auto bytes = findPlugged (words[1])->getMemory (parseByte (words[2], "entity"),
                                                                      (uint32_t) parseNumber (words[3], 0, 0xffff, "address"),
                                                                      (uint32_t) parseNumber (words[4], 1, 0x100000, "length"));

                if (! bytes.has_value())
                    throw std::invalid_argument ("no memory region answers for that address");

                reply = formatHexBytes (*bytes);
            }
            else if (command == "notify")
            {
                need (5, "notify <device> <entity> <selector> <channel>");

                if (! findPlugged (words[1])->queueChange ({ parseByte (words[2], "entity"), parseByte (words[3], "selector"),
                                                             parseByte (words[4], "channel") }))
                    throw std::invalid_argument ("the device has no change queue, or it is full");
            }
            else if (command == "fail")
            {
                if (words.size() < 3)
                    throw std::invalid_argument ("usage: fail <device> <operation> [key=value ...]");

                FailureRule rule;
                rule.operation = words[2];

                static const char* operations[] = { "request", "open", "close", "instanceId", "properties",
                                                    "configDescriptor", "string", "clock", "sampleRate" };

                if (std::none_of (std::begin (operations), std::end (operations), [&] (const char* o) { return rule.operation == o; }))
                    throw std::invalid_argument ("unknown operation " + rule.operation);

                for (size_t i = 3; i < words.size(); ++i)
                {
                    const auto equals = words[i].find ('=');

                    if (equals == std::string::npos)
                        throw std::invalid_argument ("expected key=value, got " + words[i]);

                    const auto key = words[i].substr (0, equals);
                    const auto value = words[i].substr (equals + 1);

                    if (key == "direction")     rule.direction = value == "get" ? 0 : value == "set" ? 1 : throw std::invalid_argument ("direction is get or set");
                    else if (key == "request")  rule.request = value == "cur" ? 1 : value == "range" ? 2 : value == "mem" ? 3 : throw std::invalid_argument ("request is cur, range or mem");
                    else if (key == "entity")   rule.entity = parseByte (value, "entity");
                    else if (key == "selector") rule.selector = parseByte (value, "selector");
                    else if (key == "channel")  rule.channel = parseByte (value, "channel");
                    else if (key == "status")   rule.status = parseStatus (value);
                    else if (key == "count")    rule.count = (int) parseNumber (value, 1, 1 << 30, "count");
                    else throw std::invalid_argument ("unknown key " + key);
                }

                findPlugged (words[1])->addFailure (rule);
            }
            else if (command == "clear-failures")
            {
                need (2, "clear-failures <device>");
                findPlugged (words[1])->clearFailures();
            }
            else if (command == "log")
            {
                need (2, "log <device>");

                for (const auto& entry : findPlugged (words[1])->getRequestLog())
                    reply += entry.toString() + "\n";
            }
            else if (command == "clear-log")
            {
                need (2, "clear-log <device>");
                findPlugged (words[1])->clearRequestLog();
            }
            else if (command == "asio")
            {
                need (2, "asio <size>|none");

                if (words[1] == "none")
                {
                    asio.present = false;
                }
                else
                {
                    asio.present = true;
                    asio.current = (uint32_t) parseNumber (words[1], asio.minimum, asio.maximum, "buffer size");
                }
            }
            else if (command == "calls")
            {
                for (const auto& [name, count] : callCounts)
                    reply += name + " " + std::to_string (count) + "\n";
            }
            else if (command == "clear-calls")
            {
                callCounts.clear();
            }
            else
            {
                throw std::invalid_argument ("unknown command " + command + " (try help)");
            }

            return true;
        }
        catch (const std::exception& e)
        {
            reply = e.what();
            return false;
        }
    }
}

/*
 * Answers a program's driver calls from a list of simulated devices, keeping for each session its
 * own handles and its own snapshot of that list. A program enumerates to take the snapshot, opens
 * a device by its index in it and passes the handle to later calls. withDevice() turns the handle
 * back into a plugged device, checks the arguments and takes a queued failure before any device
 * code runs. Sessions point to devices weakly, so a device dropped from the plugged list is
 * reported as disconnected. One recursive lock guards all of this; the helpers that touch the
 * lists without taking it need a caller that holds it.
 */
#include "platform/usbaudio_sim/Simulator.h"

#include "platform/usbaudio_sim/ModuleFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
        // Cuts text that does not fit and still ends it with a zero: at capacity 4, "TAVRA" is
        // stored as three characters and the zero. The capacity must be at least 1, since capacity
        // - 1 is unsigned and would wrap at 0; calls that get their size from the program check
        // maxChars > 0 first. Characters after the zero are left as they were.
        void copyText (const std::u16string& text, char16_t* buffer, size_t capacity)
        {
            const auto count = std::min (text.size(), capacity - 1);
            std::copy (text.begin(), text.begin() + (std::ptrdiff_t) count, buffer);
            buffer[count] = 0;
        }

        // stat() follows links, so a link to a regular file counts, while a folder or a missing
        // path does not.
        bool isRegularFile (const std::string& path)
        {
            struct stat info {};
            return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
        }

        /** The full path of an existing file, so that one file named two ways is known as one. */
        std::string fullPathOf (const std::string& path)
        {
            char* resolved = ::realpath (path.c_str(), nullptr);

            // The path may have gone since it was checked, or a folder in it may be unreadable; it
            // is then used as it was given.
            if (resolved == nullptr)
                return path;

            std::string full (resolved);
            // realpath() allocates its result with malloc when given no buffer, so it is released
            // with free once copied.
            std::free (resolved);
            return full;
        }
    }

    Simulator& Simulator::get()
    {
        static Simulator simulator;
        return simulator;
    }

    Simulator::Simulator() = default;

    void Simulator::attach (DriverSession& session)
    {
        const std::lock_guard guard (lock);
        // Only the pointer is kept: the session must stay alive until detach(), because restart()
        // and signalPnp() go through this list.
        sessions.push_back (&session);
    }

    void Simulator::detach (DriverSession& session)
    {
        // A program that goes away closes what it had open, as the system does for a process that ends.
        const std::lock_guard guard (lock);

        // A handle may outlive its device, in which case there is no count left to lower.
        for (const auto& [handle, weakDevice] : session.handles)
            if (const auto device = weakDevice.lock())
                --device->openHandles;

        session.handles.clear();
        session.snapshot.clear();
        sessions.erase (std::remove (sessions.begin(), sessions.end(), &session), sessions.end());
    }

    void Simulator::restart()
    {
        const std::lock_guard guard (lock);
        // Read before the lists are cleared: when a device or a refused port goes, every session
        // is told, including those that had not enumerated.
        const bool devicesGo = ! plugged.empty() || ! refused.empty();
        plugged.clear();
        refused.clear();

        for (auto* session : sessions)
        {
            // Also read before clearing. A session can still hold a snapshot or handles of devices
            // that were unplugged earlier, and it is told even when the machine itself was empty.
            const bool sawDevices = ! session->snapshot.empty() || ! session->handles.empty() || ! session->refusedSnapshot.empty();
            // The session's next handle number is not set back, so a handle from before the
            // restart gets TSTATUS_INVALID_HANDLE and cannot come to name a device opened later.
            session->handles.clear();
            session->snapshot.clear();
            session->refusedSnapshot.clear();

            if (devicesGo || sawDevices)
                session->signalPlugAndPlay();
        }

        callCounts.fill (0);
        dfu = {};
        asio = {};
        stateMayHaveChanged();
    }

    size_t Simulator::getNumPlugged()
    {
        const std::lock_guard guard (lock);
        return plugged.size();
    }

    bool Simulator::holdsNothing (DriverSession& session)
    {
        const std::lock_guard guard (lock);
        return ! session.hasEvents() && session.handles.empty() && session.snapshot.empty();
    }

    void Simulator::signalPnp()
    {
        // The caller holds the lock, which keeps sessions from attaching or detaching during the
        // loop. The signal carries no device: a program learns what changed by enumerating again.
        for (const auto* session : sessions)
            session->signalPlugAndPlay();
    }

    TUsbAudioStatus Simulator::registerPnp (DriverSession& session, TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal)
    {
        const std::lock_guard guard (lock);
        countCall (protocol::Function::registerPnp);
        session.setEvents (arrival, removal);

        // A program that enumerates before it registers would never hear of a device plugged in between:
        // it is told at once. One that has not enumerated yet finds every device when it does.
        const auto seenAsPlugged = [] (const std::weak_ptr<SimulatedDevice>& seen, const DevicePtr& device) { return seen.lock() == device; };

        // Length and order both count: a snapshot of A and B differs from a plugged list of A
        // alone, and from one of B and A. A snapshot entry whose device is gone locks to null and
        // matches nothing, so a removal in between is noticed as well as an arrival.
        if (session.enumerated && ! std::equal (session.snapshot.begin(), session.snapshot.end(), plugged.begin(), plugged.end(), seenAsPlugged))
            session.signalPlugAndPlay();

        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::unregisterPnp (DriverSession& session)
    {
        // Under the lock: once this returns, no plug or unplug writes to the program's events.
        const std::lock_guard guard (lock);
        session.setEvents (-1, -1);
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::enumerate (DriverSession& session)
    {
        const std::lock_guard guard (lock);
        // The indexes given to open() and startDfu() refer to this copy, so plugging or unplugging
        // does not shift them until the program enumerates again.
        session.snapshot.assign (plugged.begin(), plugged.end());
        // Copied along with the devices, so that a count from getRefusedCount() stays right for
        // the getRefusedInfo() calls that follow it.
        session.refusedSnapshot = refused;
        session.enumerated = true;
        return TSTATUS_SUCCESS;
    }

    uint32_t Simulator::getRefusedCount (DriverSession& session)
    {
        const std::lock_guard guard (lock);
        return (uint32_t) session.refusedSnapshot.size();
    }

    TUsbAudioStatus Simulator::getRefusedInfo (DriverSession& session, uint32_t index, char* location, uint32_t maxChars,
                                               TUsbAudioStatus* reason)
    {
        const std::lock_guard guard (lock);

        if (location == nullptr || maxChars == 0 || reason == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        if (index >= session.refusedSnapshot.size())
            return TSTATUS_INVALID_INDEX;

        const auto& [port, status] = session.refusedSnapshot[index];

        // The terminating zero needs room too: a port of 5 characters takes maxChars of at least
        // 6. Nothing is written when it does not fit.
        if (port.size() >= maxChars)
            return TSTATUS_BUFFER_TOO_SMALL;

        std::copy (port.begin(), port.end(), location);
        location[port.size()] = 0;
        *reason = status;
        return TSTATUS_SUCCESS;
    }

    uint32_t Simulator::getDeviceCount (DriverSession& session)
    {
        const std::lock_guard guard (lock);
        return (uint32_t) session.snapshot.size();
    }

    TUsbAudioStatus Simulator::open (DriverSession& session, uint32_t index, TUsbAudioHandle* handle)
    {
        const std::lock_guard guard (lock);

        if (handle == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        if (index >= session.snapshot.size())
            return TSTATUS_INVALID_INDEX;

        auto device = session.snapshot[index].lock();

        // Locking the weak pointer is not enough, as a device can be kept alive by another owner
        // after it left the bus. Being in the plugged list is what decides.
        if (device == nullptr || std::find (plugged.begin(), plugged.end(), device) == plugged.end())
            return TSTATUS_DEVICE_DISCONNECTED;

        // Taken after the checks, so a bad index or a missing device does not use up a queued
        // failure, and before a handle is given out, so a failed open leaves nothing to close.
        if (auto failure = device->takeFailure ("open"))
            return *failure;

        *handle = session.nextHandle++;
        // The map keeps a weak pointer, so an open handle does not keep an unplugged device alive.
        // The count raised next is lowered again by close() or detach().
        session.handles[*handle] = device;
        ++device->openHandles;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::close (DriverSession& session, TUsbAudioHandle handle)
    {
        const std::lock_guard guard (lock);
        const auto found = session.handles.find (handle);

        if (found == session.handles.end())
            return TSTATUS_INVALID_HANDLE;

        // A handle whose device no longer exists is still closed with success; only the device's
        // count is skipped.
        if (auto device = found->second.lock())
        {
            // A queued failure returns before anything changes: the handle stays open and the
            // program can close it again.
            if (auto failure = device->takeFailure ("close"))
                return *failure;

            --device->openHandles;
        }

        session.handles.erase (found);
        return TSTATUS_SUCCESS;
    }

    // Tells a handle the session does not have (TSTATUS_INVALID_HANDLE) from one whose device has
    // left (TSTATUS_DEVICE_DISCONNECTED). The latter stays in the map until the program closes it.
    // The caller holds the lock, and status is set on every path.
    Simulator::DevicePtr Simulator::deviceFor (DriverSession& session, TUsbAudioHandle handle, TUsbAudioStatus& status)
    {
        const auto found = session.handles.find (handle);

        if (found == session.handles.end())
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

    // The order of the checks decides which error a program sees: a bad handle with a null buffer
    // reports the handle. The lock is held while call runs, and being recursive it lets call enter
    // another driver call on the same thread, as getCurrentClockSource() does.
    template <typename Call>
    TUsbAudioStatus Simulator::withDevice (DriverSession& session, TUsbAudioHandle handle, bool argumentsValid, const char* failureName, Call&& call)
    {
        const std::lock_guard guard (lock);
        TUsbAudioStatus status;
        const auto device = deviceFor (session, handle, status);

        if (device == nullptr)
            return status;

        if (! argumentsValid)
            return TSTATUS_INVALID_PARAMETER;

        // Reached only with a plugged device and valid arguments, so a call rejected earlier
        // leaves the queued failure for the next one.
        if (failureName != nullptr)
            if (auto failure = device->takeFailure (failureName))
                return *failure;

        return call (*device);
    }

    TUsbAudioStatus Simulator::getInstanceId (DriverSession& session, TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars)
    {
        return withDevice (session, handle, buffer != nullptr && maxChars > 0, "instanceId", [&] (SimulatedDevice& device)
        {
            // An id is refused and not cut, since a shortened one would no longer match the
            // device. An id of 20 characters needs maxChars of at least 21 for the zero.
            if (device.getInstanceId().size() >= maxChars)
                return TSTATUS_BUFFER_TOO_SMALL;

            copyText (device.getInstanceId(), buffer, maxChars);
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::getProperties (DriverSession& session, TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties)
    {
        return withDevice (session, handle, properties != nullptr, "properties", [&] (SimulatedDevice& device)
        {
            const auto& d = device.getDescription();
            // Cleared first because copyText() writes nothing after a string's zero; the rest of
            // each string field would otherwise hold the caller's old memory.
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

    TUsbAudioStatus Simulator::getConfigDescriptor (DriverSession& session, TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned)
    {
        return withDevice (session, handle, buffer != nullptr && returned != nullptr, "configDescriptor", [&] (SimulatedDevice& device)
        {
            const auto& bytes = device.getDescription().configurationDescriptor;

            if (bytes.empty())
                return TSTATUS_NOT_SUPPORTED;

            // The descriptor is copied whole or not at all, and the returned size is written only
            // on success.
            if (bytes.size() > size)
                return TSTATUS_BUFFER_TOO_SMALL;

            std::memcpy (buffer, bytes.data(), bytes.size());
            *returned = (uint32_t) bytes.size();
            return TSTATUS_SUCCESS;
        });
    }

    // The language id is accepted but plays no part: strings are found by index alone. Unlike an
    // instance id, a string that is too long is cut to maxChars - 1 characters and the call
    // succeeds.
    TUsbAudioStatus Simulator::getString (DriverSession& session, TUsbAudioHandle handle, uint8_t index, uint16_t, char16_t* buffer, uint32_t maxChars)
    {
        return withDevice (session, handle, buffer != nullptr && maxChars > 0, "string", [&] (SimulatedDevice& device)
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
    TUsbAudioStatus Simulator::requestGet (DriverSession& session, TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                           void* buffer, uint32_t size, uint32_t* transferred)
    {
        // A null buffer is accepted for a request of size 0, which has no data to carry.
        return withDevice (session, handle, (buffer != nullptr || size == 0) && transferred != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            return device.handleGet (entity, request, selector, channel, static_cast<uint8_t*> (buffer), size, *transferred);
        });
    }

    TUsbAudioStatus Simulator::requestSet (DriverSession& session, TUsbAudioHandle handle, uint8_t entity, uint8_t request, uint8_t selector, uint8_t channel,
                                           const void* data, uint32_t size, uint32_t* transferred)
    {
        // Held across both steps, so that no other thread can unplug or open the device between
        // its answer and its reboot. withDevice() takes the same lock again inside.
        const std::lock_guard guard (lock);
        const auto status = withDevice (session, handle, (data != nullptr || size == 0) && transferred != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            return device.handleSet (entity, request, selector, channel, static_cast<const uint8_t*> (data), size, *transferred);
        });

        // A device told to reboot answers the request, then leaves the bus and comes back.
        TUsbAudioStatus found;

        // The handle is looked up again because withDevice() hands back only a status. The result
        // goes to a status of its own, so the program still gets the answer to its request.
        if (const auto device = deviceFor (session, handle, found); device != nullptr && device->takeRebootRequest())
        {
            // The device is certain to be found, as deviceFor() has just seen it in the list under
            // the same lock. It comes back at the end of the list: the first of three devices is
            // at index 2 after the next enumeration.
            plugged.erase (std::find (plugged.begin(), plugged.end(), device));
            plugged.push_back (device->rebooted());
            signalPnp();
        }

        return status;
    }

    TUsbAudioStatus Simulator::getClockSources (DriverSession& session, TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count)
    {
        return withDevice (session, handle, records != nullptr && count != nullptr, "clock", [&] (SimulatedDevice& device)
        {
            // The count reported is the number of records written, not the number there are: with
            // room for 2 and 3 sources, the program gets 2 and TSTATUS_SUCCESS.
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

    TUsbAudioStatus Simulator::getCurrentClockSource (DriverSession& session, TUsbAudioHandle handle, TUsbAudioClockSource* record)
    {
        // The "clock" failure is taken once, by the getClockSources call inside.
        return withDevice (session, handle, record != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            // The records are built by getClockSources() and the current one is picked by id, so
            // both calls describe a clock in the same way.
            TUsbAudioClockSource all[64];
            uint32_t count = 0;

            if (const auto result = getClockSources (session, handle, 64, all, &count); result != TSTATUS_SUCCESS)
                return result;

            for (uint32_t i = 0; i < count; ++i)
            {
                if (all[i].clockSourceId == device.getCurrentClockSource())
                {
                    *record = all[i];
                    return TSTATUS_SUCCESS;
                }
            }

            // Reached when the device's current clock id matches none of the listed sources.
            return TSTATUS_NOT_SUPPORTED;
        });
    }

    TUsbAudioStatus Simulator::setCurrentClockSource (DriverSession& session, TUsbAudioHandle handle, uint32_t clockSourceId)
    {
        return withDevice (session, handle, true, nullptr, [&] (SimulatedDevice& device) { return device.setCurrentClockSource (clockSourceId); });
    }

    TUsbAudioStatus Simulator::getSampleRates (DriverSession& session, TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count)
    {
        return withDevice (session, handle, rates != nullptr && count != nullptr, nullptr, [&] (SimulatedDevice& device)
        {
            // As with the clock sources, the list is cut to the capacity without an error, and the
            // count says how many rates were written.
            const auto& supported = device.getDescription().sampleRates;
            *count = (uint32_t) std::min<size_t> (capacity, supported.size());
            std::copy (supported.begin(), supported.begin() + *count, rates);
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::getSampleRate (DriverSession& session, TUsbAudioHandle handle, uint32_t* rate)
    {
        return withDevice (session, handle, rate != nullptr, "sampleRate", [&] (SimulatedDevice& device)
        {
            *rate = device.getSampleRate();
            return TSTATUS_SUCCESS;
        });
    }

    TUsbAudioStatus Simulator::setSampleRate (DriverSession& session, TUsbAudioHandle handle, uint32_t rate)
    {
        return withDevice (session, handle, true, nullptr, [&] (SimulatedDevice& device) { return device.setSampleRate (rate); });
    }

    TUsbAudioStatus Simulator::getAsioInstance (uint32_t index, TUsbAudioAsioInstanceDetails* details)
    {
        const std::lock_guard guard (lock);

        if (details == nullptr)
            return TSTATUS_INVALID_PARAMETER;

        // There is one ASIO instance at most, so 0 is the only valid index.
        if (! asio.present || index != 0)
            return TSTATUS_INVALID_INDEX;

        std::memset (details, 0, sizeof (*details));
        details->asioInstanceId = asio.instanceId;
        details->processId = (uint32_t) ::getpid();
        details->minBufferSizeSamples = asio.minimum;
        details->maxBufferSizeSamples = asio.maximum;
        // The current size is reported as the preferred one too, so a size set through
        // setAsioBufferSize() appears in both fields at the next read.
        details->preferredBufferSizeSamples = asio.current;
        // The instance is tied to no device: it takes the rate of the first in the plugged list,
        // or 48000 when the list is empty.
        details->sampleRate = plugged.empty() ? 48000 : plugged.front()->getSampleRate();
        details->currentBufferSizeSamples = asio.current;
        return TSTATUS_SUCCESS;
    }

    TUsbAudioStatus Simulator::setAsioBufferSize (uint32_t asioInstanceId, uint32_t size)
    {
        const std::lock_guard guard (lock);

        if (! asio.present || asioInstanceId != asio.instanceId)
            return TSTATUS_INVALID_HANDLE;

        // Both limits are allowed: with the starting values, 16 and 4096 are accepted while 15 and
        // 4097 are not.
        if (size < asio.minimum || size > asio.maximum)
            return TSTATUS_INVALID_PARAMETER;

        asio.current = size;
        return TSTATUS_SUCCESS;
    }

    Simulator::DevicePtr Simulator::findPlugged (const std::string& nameOrId)
    {
        const auto id = toUtf16 (nameOrId);

        // Each kind of match goes through the whole list before the next is tried, so an instance
        // id wins over an equal description name even if the device with that name was plugged
        // earlier. Among devices of the same name, the first in the list is found.
        for (const auto& device : plugged)
            if (device->getInstanceId() == id)
                return device;

        for (const auto& device : plugged)
            if (device->getDescription().name == nameOrId)
                return device;

        // The word it was plugged by: "tavra" finds the device plugged with "plug tavra".
        std::string file;

        // The word need not name a description at all. The exception is dropped here so that the
        // caller hears that no such device is plugged, not that a file is missing.
        try
        {
            file = resolveDescriptionPath (nameOrId);
        }
        catch (const std::invalid_argument&) {}

        // The comparison works because plug() stores the path that resolveDescriptionPath()
        // returned, which is the same full path however the file was named.
        for (const auto& device : plugged)
            if (! file.empty() && device->getDescription().file == file)
                return device;

        throw std::invalid_argument ("no plugged device " + nameOrId);
    }

    std::string Simulator::resolveDescriptionPath (const std::string& nameOrPath) const
    {
        // A slash or a .json ending marks a path, which is used as it stands and never looked up
        // in the folders; a relative one starts from the working directory.
        if (nameOrPath.find ('/') != std::string::npos || nameOrPath.ends_with (".json"))
        {
            if (! isRegularFile (nameOrPath))
                throw std::invalid_argument ("no device description file " + nameOrPath);

            return fullPathOf (nameOrPath);
        }

        // What is left is a bare name to be put after a folder, so ".." is refused in it.
        if (nameOrPath.empty() || nameOrPath.find ("..") != std::string::npos)
            throw std::invalid_argument ("bad device description name");

        std::vector<std::string> folders;

        // Folders are tried in the order they are added and the first match wins: a description in
        // a folder from the environment hides one of the same name beside this module or in the
        // folder set at build time. The variable can list several folders separated by colons.
        if (const auto* fromEnvironment = std::getenv ("TAVRA_USBAUDIO_SIM_DEVICES"))
        {
            std::stringstream list (fromEnvironment);
            std::string folder;

            while (std::getline (list, folder, ':'))
                if (! folder.empty())
                    folders.push_back (folder);
        }

        if (const auto here = folderOfThisModule(); ! here.empty())
            folders.push_back (here + "/usbaudio-sim-devices");

        folders.push_back (USBAUDIO_SIM_DEVICES_DIR);

        for (const auto& folder : folders)
        {
            const auto candidate = folder + "/" + nameOrPath + ".json";

            if (! folder.empty() && isRegularFile (candidate))
                return fullPathOf (candidate);
        }

        throw std::invalid_argument ("no device description named " + nameOrPath);
    }

    std::string Simulator::plug (const std::vector<std::string>& arguments)
    {
        // The caller must pass one or two words: the description, then optionally the instance id.
        // The file is resolved and parsed before anything is added, so an exception leaves the
        // plugged list as it was.
        const auto file = resolveDescriptionPath (arguments[0]);
        auto description = describe (file);
        description.file = file;
        std::u16string instanceId;

        // An id given in the command comes before the description's own. Without either, one is
        // built from the vendor id, product id and serial number, with SIM in place of a missing
        // serial number.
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

        // Only an id asked for by name is refused when taken; one that was derived is made unique
        // by the loop below.
        if (arguments.size() == 2 && isTaken (instanceId))
            throw std::invalid_argument ("a device with instance id " + arguments[1] + " is plugged already");

        // A second device from the same description without an id of its own gets a numbered one.
        const auto base = instanceId;

        // Counting starts at 2 because the first device keeps the plain id: three plugs of a
        // description with id X give X, X&2 and X&3. The lowest free form is used, so X is given
        // out again once its device has gone.
        for (int n = 2; isTaken (instanceId); ++n)
            instanceId = base + toUtf16 ("&" + std::to_string (n));

        plugged.push_back (std::make_shared<SimulatedDevice> (std::move (description), instanceId));
        signalPnp();
        // The id is returned because numbering may have changed it; findPlugged() accepts it to
        // name this very device.
        return toUtf8 (instanceId);
    }

    DeviceDescription Simulator::describe (const std::string& file)
    {
        // Tests plug the same description again and again: it is parsed again only when its text changed.
        auto text = DeviceDescription::readFile (file);

        // The text itself is compared, not the file's time, so an edit is noticed however quickly
        // it follows the last plug.
        if (const auto known = descriptions.find (file); known != descriptions.end() && known->second.text == text)
            return known->second.description;

        // The whole store is emptied when it reaches 64 files, which keeps it bounded without
        // tracking use. Plugged devices are not affected, since plug() works on a copy.
        if (descriptions.size() >= maximumKnownDescriptions)
            descriptions.clear();

        // Parsed before anything is stored, so a text that fails to parse does not replace an
        // entry. The text is moved into the store only afterwards, as the parser still needs it
        // here.
        auto description = DeviceDescription::fromFileText (file, text);
        descriptions.insert_or_assign (file, KnownDescription { std::move (text), description });
        return description;
    }

    TUsbAudioStatus Simulator::loadFirmware (const void* image, uint32_t size)
    {
        const std::lock_guard guard (lock);
        return dfu.load (image, size);
    }

    TUsbAudioStatus Simulator::startDfu (DriverSession& session, uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags)
    {
        const std::lock_guard guard (lock);
        // The index refers to the session's snapshot, as in open(). An index out of range and a
        // device that has left both become "not present", and the download process decides what to
        // answer.
        const auto device = deviceIndex < session.snapshot.size() ? session.snapshot[deviceIndex].lock() : nullptr;
        const bool present = device != nullptr && std::find (plugged.begin(), plugged.end(), device) != plugged.end();
        return dfu.start (present, deviceIndex, imageIndex, flags);
    }

    // The download belongs to the simulator and not to a session, so a program can read the
    // progress of one that another program started.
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

/*
 * Binds to the USB audio library at run time and forwards calls to it through function pointers
 * looked up by name. load() fills three tables: the required functions, which must all be present
 * and pass the API version check, and two optional sets, in which a single pointer may stay null.
 * A driver is returned even when nothing could be bound; its calls then answer
 * TSTATUS_ENTRY_POINT_NOT_FOUND, zero or an empty result. The pointers lead into the loaded
 * library, so the tables must not outlive it.
 */
#include "device_server/usb/driver/UsbAudioDriver.h"

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

namespace UacLib
{
    // Every function the device server calls; a library lacking any one of them is not bound.
    #define TAVRA_USBAUDIO_FUNCTIONS(X) \
        X (TUSBAUDIO_GetApiVersion) \
        X (TUSBAUDIO_CheckApiVersion) \
        X (TUSBAUDIO_RegisterPnpNotification) \
        X (TUSBAUDIO_UnregisterPnpNotification) \
        X (TUSBAUDIO_EnumerateDevices) \
        X (TUSBAUDIO_GetDeviceCount) \
        X (TUSBAUDIO_OpenDeviceByIndex) \
        X (TUSBAUDIO_CloseDevice) \
        X (TUSBAUDIO_GetDeviceInstanceIdString) \
        X (TUSBAUDIO_GetDeviceProperties) \
        X (TUSBAUDIO_GetUsbConfigDescriptor) \
        X (TUSBAUDIO_GetUsbStringDescriptorString) \
        X (TUSBAUDIO_AudioControlRequestGet) \
        X (TUSBAUDIO_AudioControlRequestSet) \
        X (TUSBAUDIO_GetSupportedClockSources) \
        X (TUSBAUDIO_GetCurrentClockSource) \
        X (TUSBAUDIO_SetCurrentClockSource) \
        X (TUSBAUDIO_GetSupportedSampleRates) \
        X (TUSBAUDIO_GetCurrentSampleRate) \
        X (TUSBAUDIO_SetSampleRate) \
        X (TUSBAUDIO_GetASIOInstanceInfo) \
        X (TUSBAUDIO_SetASIOBufferPreferredSize)

    // The firmware download's functions: each one may be missing.
    #define TAVRA_USBAUDIO_DFU_FUNCTIONS(X) \
        X (TUSBAUDIO_LoadFirmwareImageFromBuffer) \
        X (TUSBAUDIO_StartDfuDownload) \
        X (TUSBAUDIO_GetDfuStatus) \
        X (TUSBAUDIO_EndDfuProc) \
        X (TUSBAUDIO_UnloadFirmwareImage) \
        X (TUSBAUDIO_StatusCodeStringA)

    // The Linux driver library's own functions (TUsbAudioLinuxApi.h): each one may be missing.
    #define TAVRA_USBAUDIO_LINUX_FUNCTIONS(X) \
        X (TUSBAUDIO_TakeAudioControlInterface) \
        X (TUSBAUDIO_ReturnAudioControlInterface) \
        X (TUSBAUDIO_SetLogFunction) \
        X (TUSBAUDIO_GetRefusedDeviceCount) \
        X (TUSBAUDIO_GetRefusedDeviceInfo) \
        X (TUSBAUDIO_GetRefusedDeviceProductId)

    // Turns each listed name into a member of the same name, with the type of the declared
    // function, null at first. decltype does not evaluate its operand, so this needs the
    // declaration only and no link to the library. The leading :: picks the global function rather
    // than the member being declared.
    #define TAVRA_DECLARE_POINTER(name) decltype (&::name) name = nullptr;

    // The driver holds this table only when every pointer in it is set, so callers test the table
    // and not the single pointer.
    struct UsbAudioDriver::Functions
    {
        TAVRA_USBAUDIO_FUNCTIONS (TAVRA_DECLARE_POINTER)
    };

    // The table being there says nothing about its pointers: each one has to be tested before its
    // call.
    struct UsbAudioDriver::DfuFunctions
    {
        TAVRA_USBAUDIO_DFU_FUNCTIONS (TAVRA_DECLARE_POINTER)
    };

    // Optional one by one like the firmware functions, but the take and return pair is used only
    // when both are there.
    struct UsbAudioDriver::LinuxFunctions
    {
        TAVRA_USBAUDIO_LINUX_FUNCTIONS (TAVRA_DECLARE_POINTER)
    };

    #undef TAVRA_DECLARE_POINTER

    namespace
    {
        /** The library's lines, in the program's log. */
        void writeLibraryLine (const char* line)
        {
            // The text is decoded into a String of our own before the library gets control back,
            // so its buffer is not needed afterwards.
            juce::Logger::writeToLog (juce::String::fromUTF8 (line));
        }
    }

    // Defined here, where the three table types are complete, as the pointers that own them
    // require.
    UsbAudioDriver::UsbAudioDriver() = default;

    UsbAudioDriver::~UsbAudioDriver()
    {
        // The tables hold addresses inside the library, so they go before it is closed.
        functions.reset();
        dfuFunctions.reset();
        linuxFunctions.reset();
        library.close();
    }

    // The result is not null: each failure returns a driver without tables, whose calls report a
    // missing entry point. Callers therefore need no separate path for a computer without the
    // library.
    std::unique_ptr<UsbAudioDriver> UsbAudioDriver::load (const juce::File& libraryToLoad)
    {
        auto driver = std::make_unique<UsbAudioDriver>();

        if (! libraryToLoad.existsAsFile())
            return driver;

        // A reference to the driver's own member, so a successful open stays with the driver that
        // is returned.
        auto& handle = driver->library;

        if (! handle.open (libraryToLoad.getFullPathName()))
            return driver;

        // Filled apart from the driver, which gets the table only after every check has passed.
        auto resolved = std::make_unique<Functions>();
        bool complete = true;

        // The name serves as the member and, through #name, as the exported symbol to look up. One
        // missing symbol makes complete false for good, though the remaining names are still
        // looked up. The version check further down calls through this table, and relies on
        // complete being tested first.
        #define TAVRA_RESOLVE(name) \
            resolved->name = reinterpret_cast<decltype (resolved->name)> (handle.getFunction (#name)); \
            complete = complete && resolved->name != nullptr;
        TAVRA_USBAUDIO_FUNCTIONS (TAVRA_RESOLVE)
        #undef TAVRA_RESOLVE

        if (! complete || resolved->TUSBAUDIO_CheckApiVersion (TUSBAUDIO_API_VERSION_MAJOR, TUSBAUDIO_API_VERSION_MINOR) != TSTATUS_SUCCESS)
        {
            // Closes the library through the reference, which leaves the driver as empty as after
            // a failed open. The pointers just resolved are now stale; they are discarded on
            // return without having reached the driver.
            handle.close();
            return driver;
        }

        // From here on the library is accepted, and a missing function costs only the calls that
        // need it.
        auto dfu = std::make_unique<DfuFunctions>();

        // The same lookup without the complete flag: a symbol that is not found leaves its pointer
        // null.
        #define TAVRA_RESOLVE_OPTIONAL(name) \
            dfu->name = reinterpret_cast<decltype (dfu->name)> (handle.getFunction (#name));
        TAVRA_USBAUDIO_DFU_FUNCTIONS (TAVRA_RESOLVE_OPTIONAL)
        #undef TAVRA_RESOLVE_OPTIONAL

        auto extensions = std::make_unique<LinuxFunctions>();

        #define TAVRA_RESOLVE_LINUX(name) \
            extensions->name = reinterpret_cast<decltype (extensions->name)> (handle.getFunction (#name));
        TAVRA_USBAUDIO_LINUX_FUNCTIONS (TAVRA_RESOLVE_LINUX)
        #undef TAVRA_RESOLVE_LINUX

        if (extensions->TUSBAUDIO_SetLogFunction != nullptr)
            extensions->TUSBAUDIO_SetLogFunction (writeLibraryLine);

        // Stored last, when nothing can fail any more, so a non-null functions table stands for a
        // bound library.
        driver->libraryFile = libraryToLoad;
        driver->functions = std::move (resolved);
        driver->dfuFunctions = std::move (dfu);
        driver->linuxFunctions = std::move (extensions);
        return driver;
    }

    // Tests the table alone, since load() stores it only when complete. Without a library the
    // arguments are not evaluated and output parameters keep the caller's values, so the status
    // has to be checked before an output is used. Functions without arguments write the same test
    // out.
    #define TAVRA_CALL(name, ...) \
        (functions != nullptr ? functions->name (__VA_ARGS__) : TSTATUS_ENTRY_POINT_NOT_FOUND)

    // One event fills both event arguments, so a waiter learns that something changed but not
    // which of the two was signalled.
    TUsbAudioStatus UsbAudioDriver::registerPnpNotification (TUsbAudioEventHandle event) const
    {
        return TAVRA_CALL (TUSBAUDIO_RegisterPnpNotification, event, event, nullptr, 0, 0);
    }

    TUsbAudioStatus UsbAudioDriver::unregisterPnpNotification() const
    {
        return functions != nullptr ? functions->TUSBAUDIO_UnregisterPnpNotification() : TSTATUS_ENTRY_POINT_NOT_FOUND;
    }

    TUsbAudioStatus UsbAudioDriver::enumerateDevices() const
    {
        return functions != nullptr ? functions->TUSBAUDIO_EnumerateDevices() : TSTATUS_ENTRY_POINT_NOT_FOUND;
    }

    // Zero stands for no devices and for no library alike; a loop over the indexes simply does not
    // run.
    uint32_t UsbAudioDriver::getDeviceCount() const
    {
        return functions != nullptr ? functions->TUSBAUDIO_GetDeviceCount() : 0;
    }

    // The handle is written only by the library; when none is bound it keeps the value the caller
    // gave it.
    TUsbAudioStatus UsbAudioDriver::openDeviceByIndex (uint32_t index, TUsbAudioHandle& handle) const
    {
        return TAVRA_CALL (TUSBAUDIO_OpenDeviceByIndex, index, &handle);
    }

    TUsbAudioStatus UsbAudioDriver::closeDevice (TUsbAudioHandle handle) const
    {
        return TAVRA_CALL (TUSBAUDIO_CloseDevice, handle);
    }

    namespace
    {
        /** A zero-terminated UTF-16 text of at most `capacity` characters (terminated or not). */
        juce::String fromUtf16 (const char16_t* text, size_t capacity)
        {
            // The capacity test comes before the read, so a text that fills its buffer without a
            // terminator is not read past the end.
            size_t length = 0;

            while (length < capacity && text[length] != 0)
                ++length;

            juce::String result;
            // Three bytes for each UTF-16 unit are always enough in UTF-8: a single unit needs at
            // most three, and a surrogate pair needs four for its two units.
            result.preallocateBytes (length * 3);

            for (size_t i = 0; i < length; ++i)
            {
                auto c = (juce::juce_wchar) text[i];

                // A high surrogate followed by a low one becomes one character, and ++i consumes
                // the second half. For d83d de00 that is 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
                // The test of i + 1 keeps a high surrogate at the very end from looking beyond the
                // text; it is replaced as a lone one.
                if (c >= 0xd800 && c < 0xdc00 && i + 1 < length && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
                    c = 0x10000 + ((c - 0xd800) << 10) + ((juce::juce_wchar) text[++i] - 0xdc00);
                else if (c >= 0xd800 && c < 0xe000)
                    c = 0xfffd; // a lone surrogate

                result << juce::String::charToString (c);
            }

            return result;
        }
    }

    // Gives code outside this file the same conversion, with the same treatment of capacity and
    // lone surrogates.
    juce::String UsbAudioDriver::textFromUtf16 (const char16_t* text, size_t capacity)
    {
        return fromUtf16 (text, capacity);
    }

    TUsbAudioStatus UsbAudioDriver::getDeviceInstanceIdString (TUsbAudioHandle handle, juce::String& text) const
    {
        // The size is counted in characters, not bytes, and the vector and the call must use the
        // same one. On any failure text is emptied, so it cannot keep an earlier device's id.
        std::vector<char16_t> buffer (instanceIdChars, 0);
        const auto status = TAVRA_CALL (TUSBAUDIO_GetDeviceInstanceIdString, handle, buffer.data(), instanceIdChars);
        text = status == TSTATUS_SUCCESS ? fromUtf16 (buffer.data(), buffer.size()) : juce::String();
        return status;
    }

    TUsbAudioStatus UsbAudioDriver::getDeviceProperties (TUsbAudioHandle handle, TUsbAudioDeviceProperties& properties) const
    {
        return TAVRA_CALL (TUSBAUDIO_GetDeviceProperties, handle, &properties);
    }

    TUsbAudioStatus UsbAudioDriver::getUsbConfigDescriptor (TUsbAudioHandle handle, juce::MemoryBlock& descriptor) const
    {
        // Starts at the largest size accepted and is cut to the real length after the call.
        descriptor.setSize (configDescriptorBytes, true);
        uint32_t length = 0;
        const auto status = TAVRA_CALL (TUSBAUDIO_GetUsbConfigDescriptor, handle, descriptor.getData(), configDescriptorBytes, &length);
        // The reported length is limited to the buffer, because a larger one would make setSize
        // grow the block with bytes the library never wrote. A failed call leaves the block empty.
        descriptor.setSize (status == TSTATUS_SUCCESS ? juce::jmin<size_t> (length, configDescriptorBytes) : 0);
        return status;
    }

    TUsbAudioStatus UsbAudioDriver::getUsbStringDescriptorString (TUsbAudioHandle handle, uint8_t index, uint16_t languageId,
                                                                  juce::String& text) const
    {
        // Works like the instance id: a zeroed buffer counted in characters, and an empty text on
        // failure.
        std::vector<char16_t> buffer (stringDescriptorChars, 0);
        const auto status = TAVRA_CALL (TUSBAUDIO_GetUsbStringDescriptorString, handle, index, languageId, buffer.data(), stringDescriptorChars);
        text = status == TSTATUS_SUCCESS ? fromUtf16 (buffer.data(), buffer.size()) : juce::String();
        return status;
    }

    // bytesTransferred is set by the library alone, so a caller that reads it after a failure
    // should have given it a value first.
    TUsbAudioStatus UsbAudioDriver::audioControlRequestGet (TUsbAudioHandle handle, uint8_t entityId, uint8_t request,
                                                            uint8_t controlSelector, uint8_t channel,
                                                            void* buffer, uint32_t bufferSize,
                                                            uint32_t& bytesTransferred, uint32_t timeoutMs) const
    {
        return TAVRA_CALL (TUSBAUDIO_AudioControlRequestGet, handle, entityId, request, controlSelector, channel,
                           buffer, bufferSize, &bytesTransferred, timeoutMs);
    }

    TUsbAudioStatus UsbAudioDriver::audioControlRequestSet (TUsbAudioHandle handle, uint8_t entityId, uint8_t request,
                                                            uint8_t controlSelector, uint8_t channel,
                                                            const void* data, uint32_t dataLength,
                                                            uint32_t& bytesTransferred, uint32_t timeoutMs) const
    {
        return TAVRA_CALL (TUSBAUDIO_AudioControlRequestSet, handle, entityId, request, controlSelector, channel,
                           data, dataLength, &bytesTransferred, timeoutMs);
    }

    // arrayElementCount is the room in records, counted in elements rather than bytes; count is
    // the library's answer.
    TUsbAudioStatus UsbAudioDriver::getSupportedClockSources (TUsbAudioHandle handle, uint32_t arrayElementCount,
                                                              TUsbAudioClockSource* records, uint32_t& count) const
    {
        return TAVRA_CALL (TUSBAUDIO_GetSupportedClockSources, handle, arrayElementCount, records, &count);
    }

    TUsbAudioStatus UsbAudioDriver::getCurrentClockSource (TUsbAudioHandle handle, TUsbAudioClockSource& record) const
    {
        return TAVRA_CALL (TUSBAUDIO_GetCurrentClockSource, handle, &record);
    }

    TUsbAudioStatus UsbAudioDriver::setCurrentClockSource (TUsbAudioHandle handle, uint32_t clockSourceId) const
    {
        return TAVRA_CALL (TUSBAUDIO_SetCurrentClockSource, handle, clockSourceId);
    }

    // Follows the same pattern as the clock sources: the caller owns the array and states its room
    // in elements.
    TUsbAudioStatus UsbAudioDriver::getSupportedSampleRates (TUsbAudioHandle handle, uint32_t arrayElementCount,
                                                             uint32_t* rates, uint32_t& count) const
    {
        return TAVRA_CALL (TUSBAUDIO_GetSupportedSampleRates, handle, arrayElementCount, rates, &count);
    }

    TUsbAudioStatus UsbAudioDriver::getCurrentSampleRate (TUsbAudioHandle handle, uint32_t& sampleRate) const
    {
        return TAVRA_CALL (TUSBAUDIO_GetCurrentSampleRate, handle, &sampleRate);
    }

    TUsbAudioStatus UsbAudioDriver::setSampleRate (TUsbAudioHandle handle, uint32_t sampleRate) const
    {
        return TAVRA_CALL (TUSBAUDIO_SetSampleRate, handle, sampleRate);
    }

    // Takes no device handle: the index runs over the library's instances, not over those of one
    // opened device.
    TUsbAudioStatus UsbAudioDriver::getAsioInstanceInfo (uint32_t instanceIndex, TUsbAudioAsioInstanceDetails& details) const
    {
        return TAVRA_CALL (TUSBAUDIO_GetASIOInstanceInfo, instanceIndex, &details);
    }

    TUsbAudioStatus UsbAudioDriver::setAsioBufferPreferredSize (TUsbAudioHandle handle, uint32_t asioInstanceId,
                                                                uint32_t bufferSizeSamples, uint32_t flags) const
    {
        return TAVRA_CALL (TUSBAUDIO_SetASIOBufferPreferredSize, handle, asioInstanceId, bufferSizeSamples, flags);
    }

    // load() has already checked the version this program was built with; here the caller can ask
    // about another one.
    TUsbAudioStatus UsbAudioDriver::checkApiVersion (uint32_t major, uint32_t minor) const
    {
        return TAVRA_CALL (TUSBAUDIO_CheckApiVersion, major, minor);
    }

    // Tests the table and then the pointer, as each of these functions may be missing by itself. A
    // library without TUSBAUDIO_StartDfuDownload still loads, and only startDfuDownload reports
    // the missing entry point.
    #define TAVRA_DFU_CALL(name, ...) \
        (dfuFunctions != nullptr && dfuFunctions->name != nullptr ? dfuFunctions->name (__VA_ARGS__) : TSTATUS_ENTRY_POINT_NOT_FOUND)

    TUsbAudioStatus UsbAudioDriver::loadFirmwareImageFromBuffer (const void* image, uint32_t size) const
    {
        return TAVRA_DFU_CALL (TUSBAUDIO_LoadFirmwareImageFromBuffer, image, size, 0);
    }

    TUsbAudioStatus UsbAudioDriver::startDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags) const
    {
        return TAVRA_DFU_CALL (TUSBAUDIO_StartDfuDownload, deviceIndex, imageIndex, flags);
    }

    TUsbAudioStatus UsbAudioDriver::getDfuStatus (uint32_t& state, uint64_t& bytesDone, uint64_t& bytesTotal) const
    {
        // The library wants a place for this fourth output; it is not passed on, so the caller
        // sees the state, the byte counts and the status of the query itself.
        TUsbAudioStatus completion = 0;
        return TAVRA_DFU_CALL (TUSBAUDIO_GetDfuStatus, &state, &bytesDone, &bytesTotal, &completion);
    }

    TUsbAudioStatus UsbAudioDriver::endDfuProc() const
    {
        return dfuFunctions != nullptr && dfuFunctions->TUSBAUDIO_EndDfuProc != nullptr ? dfuFunctions->TUSBAUDIO_EndDfuProc()
                                                                                         : TSTATUS_ENTRY_POINT_NOT_FOUND;
    }

    TUsbAudioStatus UsbAudioDriver::unloadFirmwareImage() const
    {
        return dfuFunctions != nullptr && dfuFunctions->TUSBAUDIO_UnloadFirmwareImage != nullptr
                   ? dfuFunctions->TUSBAUDIO_UnloadFirmwareImage() : TSTATUS_ENTRY_POINT_NOT_FOUND;
    }

    // An empty text means that the library has no such function or no text for the code, so
    // callers need the number as a fallback.
    juce::String UsbAudioDriver::getStatusCodeString (TUsbAudioStatus status) const
    {
        if (dfuFunctions == nullptr || dfuFunctions->TUSBAUDIO_StatusCodeStringA == nullptr)
            return {};

        const auto* text = dfuFunctions->TUSBAUDIO_StatusCodeStringA (status);
        return text != nullptr ? juce::String (text, 256) : juce::String(); // stops at the terminator
    }

    // Both functions or neither: an interface that could be taken but not returned is not offered
    // at all.
    bool UsbAudioDriver::canTakeAudioControlInterface() const noexcept
    {
        return linuxFunctions != nullptr && linuxFunctions->TUSBAUDIO_TakeAudioControlInterface != nullptr
            && linuxFunctions->TUSBAUDIO_ReturnAudioControlInterface != nullptr;
    }

    TUsbAudioStatus UsbAudioDriver::takeAudioControlInterface (TUsbAudioHandle handle) const
    {
        return canTakeAudioControlInterface() ? linuxFunctions->TUSBAUDIO_TakeAudioControlInterface (handle) : TSTATUS_ENTRY_POINT_NOT_FOUND;
    }

    // Shares the test with takeAudioControlInterface, so the two are available together or not at
    // all.
    TUsbAudioStatus UsbAudioDriver::returnAudioControlInterface (TUsbAudioHandle handle) const
    {
        return canTakeAudioControlInterface() ? linuxFunctions->TUSBAUDIO_ReturnAudioControlInterface (handle) : TSTATUS_ENTRY_POINT_NOT_FOUND;
    }

    std::vector<UsbAudioDriver::RefusedDevice> UsbAudioDriver::getRefusedDevices() const
    {
        std::vector<RefusedDevice> devices;

        // Count and info are both needed for a list; the product id is an extra, and its absence
        // does not stop the listing.
        if (linuxFunctions == nullptr || linuxFunctions->TUSBAUDIO_GetRefusedDeviceCount == nullptr
            || linuxFunctions->TUSBAUDIO_GetRefusedDeviceInfo == nullptr)
            return devices;

        const auto count = linuxFunctions->TUSBAUDIO_GetRefusedDeviceCount();

        for (uint32_t i = 0; i < count; ++i)
        {
            char location[refusedLocationChars] {};
            TUsbAudioStatus reason = TSTATUS_SUCCESS;

            // Zero means that the product id is not known.
            uint16_t productId = 0;

            // Set back to zero after a failed call, in case the library wrote to it before
            // failing.
            if (linuxFunctions->TUSBAUDIO_GetRefusedDeviceProductId != nullptr
                && linuxFunctions->TUSBAUDIO_GetRefusedDeviceProductId (i, &productId) != TSTATUS_SUCCESS)
                productId = 0;

            // An index whose info cannot be read is left out, so the list may be shorter than the
            // count.
            if (linuxFunctions->TUSBAUDIO_GetRefusedDeviceInfo (i, location, refusedLocationChars, &reason) == TSTATUS_SUCCESS)
                devices.push_back ({ juce::String::fromUTF8 (location), reason, productId });
        }

        return devices;
    }

    // Like the two tests below, this reads one bit of properties fetched earlier and does not ask
    // the library, so the answer is only as fresh as that fetch.
    bool UsbAudioDriver::isAudioControlHeldElsewhere (const TUsbAudioDeviceProperties& properties)
    {
        return (properties.flags & TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_BUSY) != 0;
    }

    bool UsbAudioDriver::isAudioControlHeldByProgram (const TUsbAudioDeviceProperties& properties)
    {
        return (properties.flags & TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_HELD_BY_PROGRAM) != 0;
    }

    bool UsbAudioDriver::hasTakenAudioControl (const TUsbAudioDeviceProperties& properties)
    {
        return (properties.flags & TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_TAKEN) != 0;
    }

    #undef TAVRA_DFU_CALL
    #undef TAVRA_CALL
}

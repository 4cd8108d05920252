#pragma once

#include "platform/usbaudio/TUsbAudioApi.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace UacLib
{
    /** The audio driver's control interface, resolved from its library at run time.

        Either every function of the interface was found and the library accepted API version 5.0,
        or the object is unloaded: then every call answers TSTATUS_ENTRY_POINT_NOT_FOUND
        (0xEE000030) and the device count is 0. Immutable after loading, so any thread may call it.
    */
    class UsbAudioDriver
    {
    public:
        /** An unloaded driver. */
        UsbAudioDriver();
        ~UsbAudioDriver();

        /** Loads the library, resolves every function and checks the API version; an unloaded
            driver when any of that fails.
        */
        static std::unique_ptr<UsbAudioDriver> load (const juce::File& library);

        bool isLoaded() const noexcept { return functions != nullptr; }
        const juce::File& getLibraryFile() const noexcept { return libraryFile; }

        TUsbAudioStatus registerPnpNotification (TUsbAudioEventHandle event) const;
        TUsbAudioStatus unregisterPnpNotification() const;

        TUsbAudioStatus enumerateDevices() const;
        uint32_t getDeviceCount() const;
        TUsbAudioStatus openDeviceByIndex (uint32_t index, TUsbAudioHandle& handle) const;
        TUsbAudioStatus closeDevice (TUsbAudioHandle handle) const;

        /** The instance id into `text` (read into a buffer of 512 characters). */
        TUsbAudioStatus getDeviceInstanceIdString (TUsbAudioHandle handle, juce::String& text) const;
        TUsbAudioStatus getDeviceProperties (TUsbAudioHandle handle, TUsbAudioDeviceProperties& properties) const;

        /** The raw configuration descriptor (read into a buffer of 1024 bytes). */
        TUsbAudioStatus getUsbConfigDescriptor (TUsbAudioHandle handle, juce::MemoryBlock& descriptor) const;

        /** A string descriptor's text (read into a buffer of 1024 characters). */
        TUsbAudioStatus getUsbStringDescriptorString (TUsbAudioHandle handle, uint8_t index, uint16_t languageId,
                                                      juce::String& text) const;

        TUsbAudioStatus audioControlRequestGet (TUsbAudioHandle handle, uint8_t entityId, uint8_t request,
                                                uint8_t controlSelector, uint8_t channel,
                                                void* buffer, uint32_t bufferSize,
                                                uint32_t& bytesTransferred, uint32_t timeoutMs) const;
        TUsbAudioStatus audioControlRequestSet (TUsbAudioHandle handle, uint8_t entityId, uint8_t request,
                                                uint8_t controlSelector, uint8_t channel,
                                                const void* data, uint32_t dataLength,
                                                uint32_t& bytesTransferred, uint32_t timeoutMs) const;

        TUsbAudioStatus getSupportedClockSources (TUsbAudioHandle handle, uint32_t arrayElementCount,
                                                  TUsbAudioClockSource* records, uint32_t& count) const;
        TUsbAudioStatus getCurrentClockSource (TUsbAudioHandle handle, TUsbAudioClockSource& record) const;
        TUsbAudioStatus setCurrentClockSource (TUsbAudioHandle handle, uint32_t clockSourceId) const;

        TUsbAudioStatus getSupportedSampleRates (TUsbAudioHandle handle, uint32_t arrayElementCount,
                                                 uint32_t* rates, uint32_t& count) const;
        TUsbAudioStatus getCurrentSampleRate (TUsbAudioHandle handle, uint32_t& sampleRate) const;
        TUsbAudioStatus setSampleRate (TUsbAudioHandle handle, uint32_t sampleRate) const;

        TUsbAudioStatus getAsioInstanceInfo (uint32_t instanceIndex, TUsbAudioAsioInstanceDetails& details) const;
        TUsbAudioStatus setAsioBufferPreferredSize (TUsbAudioHandle handle, uint32_t asioInstanceId,
                                                    uint32_t bufferSizeSamples, uint32_t flags) const;

        TUsbAudioStatus checkApiVersion (uint32_t major, uint32_t minor) const;

        // The firmware download (API 5.11). These functions are optional: a library without one
        // answers TSTATUS_ENTRY_POINT_NOT_FOUND for it, the rest of the driver still binds.
        TUsbAudioStatus loadFirmwareImageFromBuffer (const void* image, uint32_t size) const;
        TUsbAudioStatus startDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags) const;
        TUsbAudioStatus getDfuStatus (uint32_t& state, uint64_t& bytesDone, uint64_t& bytesTotal) const;
        TUsbAudioStatus endDfuProc() const;
        TUsbAudioStatus unloadFirmwareImage() const;

        // The audio-control interface of a device that another driver holds (the kernel's USB audio driver,
        // TUsbAudioLinuxApi.h). Optional: a library without these functions never reports a device so.
        bool canTakeAudioControlInterface() const noexcept;
        TUsbAudioStatus takeAudioControlInterface (TUsbAudioHandle handle) const;
        TUsbAudioStatus returnAudioControlInterface (TUsbAudioHandle handle) const;

        /** One of the maker's devices the latest enumeration found present but could not use (TUsbAudioLinuxApi.h). */
        struct RefusedDevice
        {
            juce::String location;  // the port, "1-2"
            TUsbAudioStatus reason; // TSTATUS_ACCESS_DENIED: the udev rule is missing
            uint16_t productId = 0; // 0: not known (a library that does not tell it)

            bool operator== (const RefusedDevice&) const = default;
        };

        /** The refused devices of the latest enumeration; none from a library without the list. */
        std::vector<RefusedDevice> getRefusedDevices() const;

        /** Whether the property record says another driver holds the audio-control interface. */
        static bool isAudioControlHeldElsewhere (const TUsbAudioDeviceProperties& properties);

        /** Whether the property record says another program holds the audio-control interface (nothing to take). */
        static bool isAudioControlHeldByProgram (const TUsbAudioDeviceProperties& properties);

        /** Whether the property record says this program took the audio-control interface. */
        static bool hasTakenAudioControl (const TUsbAudioDeviceProperties& properties);

        /** The driver's text for a status code; empty when the library has none. */
        juce::String getStatusCodeString (TUsbAudioStatus status) const;

        /** A driver text: zero-terminated UTF-16 of at most `capacity` characters. */
        static juce::String textFromUtf16 (const char16_t* text, size_t capacity);

        static constexpr uint32_t instanceIdChars = 512;
        static constexpr uint32_t configDescriptorBytes = 1024;
        static constexpr uint32_t stringDescriptorChars = 1024;
        static constexpr uint32_t refusedLocationChars = 64;

    private:
        struct Functions;
        struct DfuFunctions;
        struct LinuxFunctions;

        juce::File libraryFile;
        juce::DynamicLibrary library;
        std::unique_ptr<Functions> functions;
        std::unique_ptr<DfuFunctions> dfuFunctions;
        std::unique_ptr<LinuxFunctions> linuxFunctions;

        JUCE_DECLARE_NON_COPYABLE (UsbAudioDriver)
    };
}

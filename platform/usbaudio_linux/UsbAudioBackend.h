#pragma once

#include "platform/usbaudio_linux/TUsbAudioLinuxApi.h"

namespace usbaudiolinux
{
    /** What a way of reaching devices provides, one function table per backend, as libusb's own backends
        are tables of operations: the exported TUSBAUDIO_ functions check their arguments and hand over to
        the table. A backend leaves out what it cannot do (a null entry): the export then answers
        TSTATUS_NOT_SUPPORTED, as it does for the driver's ASIO functions, which no backend here has.
        Pointers passed in are checked by the exports; indices and handles are the backend's to check.
    */
    struct UsbAudioBackend
    {
        const char* name;

        TUsbAudioStatus (*registerPnpNotification) (TUsbAudioEventHandle arrival, TUsbAudioEventHandle removal);
        TUsbAudioStatus (*unregisterPnpNotification)();

        TUsbAudioStatus (*enumerateDevices)();
        uint32_t (*getDeviceCount)();
        TUsbAudioStatus (*openDevice) (uint32_t deviceIndex, TUsbAudioHandle* handle);
        TUsbAudioStatus (*closeDevice) (TUsbAudioHandle handle);

        TUsbAudioStatus (*getInstanceId) (TUsbAudioHandle handle, char16_t* buffer, uint32_t maxChars);
        TUsbAudioStatus (*getProperties) (TUsbAudioHandle handle, TUsbAudioDeviceProperties* properties);
        TUsbAudioStatus (*getConfigDescriptor) (TUsbAudioHandle handle, void* buffer, uint32_t size, uint32_t* returned);
        TUsbAudioStatus (*getString) (TUsbAudioHandle handle, uint8_t index, uint16_t languageId, char16_t* buffer, uint32_t maxChars);

        /** An Audio Class request to the audio-control interface: device to host when `toHost`. */
        TUsbAudioStatus (*audioControlRequest) (TUsbAudioHandle handle, bool toHost, uint8_t entity, uint8_t request,
                                                uint8_t selector, uint8_t channel, void* buffer, uint32_t size,
                                                uint32_t* transferred, uint32_t timeoutMs);

        TUsbAudioStatus (*getClockSources) (TUsbAudioHandle handle, uint32_t capacity, TUsbAudioClockSource* records, uint32_t* count);
        TUsbAudioStatus (*getCurrentClockSource) (TUsbAudioHandle handle, TUsbAudioClockSource* record);
        TUsbAudioStatus (*setCurrentClockSource) (TUsbAudioHandle handle, uint32_t clockSourceId);
        TUsbAudioStatus (*getSampleRates) (TUsbAudioHandle handle, uint32_t capacity, uint32_t* rates, uint32_t* count);
        TUsbAudioStatus (*getSampleRate) (TUsbAudioHandle handle, uint32_t* rate);
        TUsbAudioStatus (*setSampleRate) (TUsbAudioHandle handle, uint32_t rate);

        TUsbAudioStatus (*getAsioInstance) (uint32_t index, TUsbAudioAsioInstanceDetails* details);
        TUsbAudioStatus (*setAsioBufferSize) (TUsbAudioHandle handle, uint32_t asioInstanceId, uint32_t size, uint32_t flags);

        TUsbAudioStatus (*loadFirmware) (const void* image, uint32_t size);
        TUsbAudioStatus (*startDfuDownload) (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags);
        TUsbAudioStatus (*getDfuStatus) (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal, TUsbAudioStatus* completion);
        TUsbAudioStatus (*endDfu)();
        TUsbAudioStatus (*unloadFirmware)();

        TUsbAudioStatus (*takeAudioControl) (TUsbAudioHandle handle);
        TUsbAudioStatus (*returnAudioControl) (TUsbAudioHandle handle);
        void (*setLogFunction) (TUsbAudioLogFunction function);

        uint32_t (*getRefusedDeviceCount)();
        TUsbAudioStatus (*getRefusedDevice) (uint32_t index, char* location, uint32_t maxChars, TUsbAudioStatus* reason);
        TUsbAudioStatus (*getRefusedDeviceProductId) (uint32_t index, uint16_t* productId);
    };

    /** The backend this library was built with. */
    const UsbAudioBackend& getBackend();
}

#pragma once

/*  The control interface of the USB Audio Class 2.0 driver, as the device server calls it.

    The library that implements these functions is loaded at run time (the device server resolves
    every function by name); nothing here is linked. On this platform the library is the simulated
    driver in platform/usbaudio_sim.

    Conventions:
    - Every function returns a TUsbAudioStatus; TSTATUS_SUCCESS (0) means success.
    - Texts are zero-terminated UTF-16 in char16_t; buffer sizes passed with them count characters.
    - Records have the fixed byte layouts checked by the static_asserts below.
    - A plug-and-play event is a file descriptor that the driver signals by writing one 8-byte
      count of 1 (an eventfd(2) created by the caller serves as an auto-reset event).
*/

#include <cstddef>
#include <cstdint>

using TUsbAudioStatus = uint32_t;
using TUsbAudioHandle = uint32_t;
using TUsbAudioEventHandle = int;

// The API version the device server asks for. The library implements 5.11 (the firmware-download
// functions came with it) and accepts every 5.x up to that.
constexpr uint32_t TUSBAUDIO_API_VERSION_MAJOR = 5;
constexpr uint32_t TUSBAUDIO_API_VERSION_MINOR = 0;
constexpr uint32_t TUSBAUDIO_DFU_API_VERSION_MINOR = 11;

// Status values. 0 is success; every other value is a failure.
constexpr TUsbAudioStatus TSTATUS_SUCCESS                = 0x00000000;
constexpr TUsbAudioStatus TSTATUS_FAILED                 = 0xEE000001; // unspecified failure
constexpr TUsbAudioStatus TSTATUS_INVALID_PARAMETER      = 0xEE000002;
constexpr TUsbAudioStatus TSTATUS_INVALID_HANDLE         = 0xEE000003;
constexpr TUsbAudioStatus TSTATUS_INVALID_INDEX          = 0xEE000004;
constexpr TUsbAudioStatus TSTATUS_BUFFER_TOO_SMALL       = 0xEE000005;
constexpr TUsbAudioStatus TSTATUS_DEVICE_DISCONNECTED    = 0xEE000006;
constexpr TUsbAudioStatus TSTATUS_REQUEST_STALLED        = 0xEE000007; // the device stalled the control request
constexpr TUsbAudioStatus TSTATUS_REQUEST_FAILED         = 0xEE000008; // the transfer failed (e.g. a bus error)
constexpr TUsbAudioStatus TSTATUS_TIMEOUT                = 0xEE000009;
constexpr TUsbAudioStatus TSTATUS_NOT_SUPPORTED          = 0xEE00000A;
constexpr TUsbAudioStatus TSTATUS_VERSION_MISMATCH       = 0xEE000020;
constexpr TUsbAudioStatus TSTATUS_ENTRY_POINT_NOT_FOUND  = 0xEE000030; // also what callers report when no library is loaded

// Audio Class 2.0 request codes (bRequest).
constexpr uint8_t TUSBAUDIO_REQUEST_CUR   = 1;
constexpr uint8_t TUSBAUDIO_REQUEST_RANGE = 2;
constexpr uint8_t TUSBAUDIO_REQUEST_MEM   = 3;

// Flag of TUSBAUDIO_SetASIOBufferPreferredSize: apply the size to the running streams at once.
constexpr uint32_t TUSBAUDIO_ASIO_BUFFER_APPLY_NOW = 0x10000;

constexpr size_t TUSBAUDIO_MAX_STRING_CHARS = 256;

// States of the driver's firmware download (TUSBAUDIO_GetDfuStatus).
constexpr uint32_t TUSBAUDIO_DFU_STATE_IDLE     = 0;
constexpr uint32_t TUSBAUDIO_DFU_STATE_RUNNING  = 3;
constexpr uint32_t TUSBAUDIO_DFU_STATE_FINISHED = 5;
constexpr uint32_t TUSBAUDIO_DFU_STATE_FAILED   = 6;

// Flag of TUSBAUDIO_StartDfuDownload: more images follow, so the device stays in its download mode.
constexpr uint32_t TUSBAUDIO_DFU_FLAG_MORE_IMAGES = 0x10;

/** Identity of one device: 1552 bytes. */
struct TUsbAudioDeviceProperties
{
    uint32_t usbVendorId;                                   // byte 0
    uint32_t usbProductId;                                  // byte 4
    uint32_t usbRevisionId;                                 // byte 8: bcdDevice
    char16_t serialNumberString[TUSBAUDIO_MAX_STRING_CHARS]; // byte 12
    char16_t productString[TUSBAUDIO_MAX_STRING_CHARS];      // byte 524
    uint32_t flags;                                         // byte 1036: reserved, 0
    char16_t manufacturerString[TUSBAUDIO_MAX_STRING_CHARS]; // byte 1040
};

/** One clock source the driver can select: 340 bytes. */
struct TUsbAudioClockSource
{
    uint32_t clockSourceId;                                 // byte 0: the id passed to TUSBAUDIO_SetCurrentClockSource
    uint32_t clockSourceUnitId;                             // byte 4: the Audio Class clock-source entity id
    uint32_t clockSelectorPinNumber;                        // byte 8: 1-based pin of the clock selector, 0 without one
    uint32_t clockIsValid;                                  // byte 12
    uint32_t sampleRateSetSupported;                        // byte 16
    char16_t clockNameString[160];                          // byte 20
};

/** One ASIO instance of the driver: 208 bytes. */
struct TUsbAudioAsioInstanceDetails
{
    uint32_t asioInstanceId;                                // byte 0: passed back when setting the buffer size
    uint32_t processId;                                     // byte 4: the host process, 0 when none
    uint32_t flags;                                         // byte 8
    uint32_t minBufferSizeSamples;                          // byte 12
    uint32_t maxBufferSizeSamples;                          // byte 16
    uint32_t preferredBufferSizeSamples;                    // byte 20
    uint32_t sampleRate;                                    // byte 24
    uint32_t currentBufferSizeSamples;                      // byte 28
    char16_t applicationName[88];                           // byte 32
};

static_assert (sizeof (TUsbAudioDeviceProperties) == 1552);
static_assert (offsetof (TUsbAudioDeviceProperties, manufacturerString) == 1040);
static_assert (offsetof (TUsbAudioDeviceProperties, serialNumberString) == 12);
static_assert (offsetof (TUsbAudioDeviceProperties, productString) == 524);
static_assert (sizeof (TUsbAudioClockSource) == 340);
static_assert (offsetof (TUsbAudioClockSource, clockNameString) == 20);
static_assert (sizeof (TUsbAudioAsioInstanceDetails) == 208);
static_assert (offsetof (TUsbAudioAsioInstanceDetails, currentBufferSizeSamples) == 28);

#if defined (TUSBAUDIO_BUILDING_LIBRARY)
 #define TUSBAUDIO_EXPORT __attribute__ ((visibility ("default")))
#else
 #define TUSBAUDIO_EXPORT
#endif

extern "C"
{
    /** Returns (major << 16) | minor of the library's API version. */
    TUSBAUDIO_EXPORT uint32_t TUSBAUDIO_GetApiVersion();

    /** Success when the library implements the given API version. */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_CheckApiVersion (uint32_t majorVersion, uint32_t minorVersion);

    /** Registers events that the driver signals when a device arrives or leaves (the same event may
        be given for both). The window arguments exist for hosts that want messages instead; pass 0.
        A second registration replaces the first.
    */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_RegisterPnpNotification (TUsbAudioEventHandle deviceArrivalEvent,
                                                                        TUsbAudioEventHandle deviceRemovedEvent,
                                                                        void* windowHandle,
                                                                        uint32_t windowMsgDeviceArrival,
                                                                        uint32_t windowMsgDeviceRemoved);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_UnregisterPnpNotification();

    /** Takes a new snapshot of the connected devices; indices below refer to the latest snapshot. */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_EnumerateDevices();
    TUSBAUDIO_EXPORT uint32_t TUSBAUDIO_GetDeviceCount();

    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_OpenDeviceByIndex (uint32_t deviceIndex, TUsbAudioHandle* deviceHandle);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_CloseDevice (TUsbAudioHandle deviceHandle);

    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetDeviceInstanceIdString (TUsbAudioHandle deviceHandle,
                                                                          char16_t* stringBuffer,
                                                                          uint32_t stringBufferMaxChars);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetDeviceProperties (TUsbAudioHandle deviceHandle,
                                                                    TUsbAudioDeviceProperties* properties);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetUsbConfigDescriptor (TUsbAudioHandle deviceHandle,
                                                                       void* buffer,
                                                                       uint32_t bufferSize,
                                                                       uint32_t* bytesReturned);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetUsbStringDescriptorString (TUsbAudioHandle deviceHandle,
                                                                             uint8_t stringIndex,
                                                                             uint16_t languageId,
                                                                             char16_t* stringBuffer,
                                                                             uint32_t stringBufferMaxChars);

    /** Audio Class requests to one entity of the audio-control interface. For CUR and RANGE the
        selector and channel are wValue's high and low byte; for MEM they are the memory offset's
        high and low byte. A GET may transfer fewer bytes than asked (a short reply).
    */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_AudioControlRequestGet (TUsbAudioHandle deviceHandle,
                                                                       uint8_t entityId,
                                                                       uint8_t request,
                                                                       uint8_t controlSelector,
                                                                       uint8_t channelOrMixerControl,
                                                                       void* buffer,
                                                                       uint32_t bufferSize,
                                                                       uint32_t* bytesTransferred,
                                                                       uint32_t timeoutMillisecs);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_AudioControlRequestSet (TUsbAudioHandle deviceHandle,
                                                                       uint8_t entityId,
                                                                       uint8_t request,
                                                                       uint8_t controlSelector,
                                                                       uint8_t channelOrMixerControl,
                                                                       const void* data,
                                                                       uint32_t dataLength,
                                                                       uint32_t* bytesTransferred,
                                                                       uint32_t timeoutMillisecs);

    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetSupportedClockSources (TUsbAudioHandle deviceHandle,
                                                                         uint32_t arrayElementCount,
                                                                         TUsbAudioClockSource* clockSourceArray,
                                                                         uint32_t* clockSourceCount);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetCurrentClockSource (TUsbAudioHandle deviceHandle,
                                                                      TUsbAudioClockSource* clockSource);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_SetCurrentClockSource (TUsbAudioHandle deviceHandle,
                                                                      uint32_t clockSourceId);

    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetSupportedSampleRates (TUsbAudioHandle deviceHandle,
                                                                        uint32_t arrayElementCount,
                                                                        uint32_t* sampleRateArray,
                                                                        uint32_t* sampleRateCount);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetCurrentSampleRate (TUsbAudioHandle deviceHandle, uint32_t* sampleRate);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_SetSampleRate (TUsbAudioHandle deviceHandle, uint32_t sampleRate);

    /** ASIO instances are the driver's, not a device's: index 0 is the first instance. */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetASIOInstanceInfo (uint32_t asioInstanceIndex,
                                                                    TUsbAudioAsioInstanceDetails* details);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_SetASIOBufferPreferredSize (TUsbAudioHandle deviceHandle,
                                                                           uint32_t asioInstanceId,
                                                                           uint32_t bufferSizeSamples,
                                                                           uint32_t flags);

    /** Firmware download (API 5.11). The driver holds one image, loaded from the caller's buffer
        (copied) until it is unloaded; a download writes it to the device at an index of the latest
        snapshot. Its progress is read with TUSBAUDIO_GetDfuStatus: running, then finished or failed;
        TUSBAUDIO_EndDfuProc ends a finished download (the state returns to idle), and unloading the
        image ends a failed one.
    */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_LoadFirmwareImageFromBuffer (const void* image, uint32_t size, uint32_t flags);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_StartDfuDownload (uint32_t deviceIndex, uint32_t imageIndex, uint32_t flags);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetDfuStatus (uint32_t* state, uint64_t* bytesDone, uint64_t* bytesTotal,
                                                             TUsbAudioStatus* completionStatus);
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_EndDfuProc();
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_UnloadFirmwareImage();

    /** A short English text for a status code; never null. */
    TUSBAUDIO_EXPORT const char* TUSBAUDIO_StatusCodeStringA (TUsbAudioStatus status);
}

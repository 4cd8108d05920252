#pragma once

/*  What the Linux driver library (libtavra_usbaudio_linux.so) adds to the driver's control interface
    (platform/usbaudio/TUsbAudioApi.h). Every function here is optional: a library without one (the
    simulated driver) has no such thing to offer, and the binding goes on without it.

    On Linux the kernel's USB audio driver (snd-usb-audio) binds the audio-control interface of every Audio
    Class device it plays audio through, and usbfs refuses requests to an interface another driver holds.
    Such a device is listed all the same, marked in its property record; it is controlled only once the
    program takes the interface from the kernel's driver, which stops the device's audio on this computer
    until the interface is given back.
*/

#include "platform/usbaudio/TUsbAudioApi.h"

/** TUsbAudioDeviceProperties::flags: another driver holds the device's audio-control interface; its Audio
    Class requests answer TSTATUS_AUDIO_CONTROL_BUSY until the interface is taken. */
constexpr uint32_t TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_BUSY = 0x1;

/** TUsbAudioDeviceProperties::flags: this program took the audio-control interface from the kernel's driver. */
constexpr uint32_t TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_TAKEN = 0x2;

/** TUsbAudioDeviceProperties::flags: another program holds the device's audio-control interface (usbfs refused
    this program's claim, and no kernel driver holds it): there is nothing to take, and its Audio Class
    requests answer TSTATUS_AUDIO_CONTROL_BUSY until that program lets it go. */
constexpr uint32_t TUSBAUDIO_DEVICE_FLAG_AUDIO_CONTROL_HELD_BY_PROGRAM = 0x4;

/** A request to an audio-control interface that another driver or program holds. */
constexpr TUsbAudioStatus TSTATUS_AUDIO_CONTROL_BUSY = 0xEE000040;

/** The system refused access to the device (on Linux: no udev rule gives this user its device node). */
constexpr TUsbAudioStatus TSTATUS_ACCESS_DENIED = 0xEE000041;

/** Receives each line the library logs, from any of its threads; the library copies nothing it is given. */
using TUsbAudioLogFunction = void (*) (const char* line);

extern "C"
{
    /** Takes the device's audio-control interface from the kernel's driver (detaching it) for this program,
        until TUSBAUDIO_ReturnAudioControlInterface or the end of the program: closing handles keeps it. */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_TakeAudioControlInterface (TUsbAudioHandle deviceHandle);

    /** Gives a taken audio-control interface back to the kernel's driver (attaching it again). */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_ReturnAudioControlInterface (TUsbAudioHandle deviceHandle);

    /** How many of the maker's devices the latest enumeration found present but could not use (the device
        list leaves them out): a device the system refuses access to, one that does not answer. */
    TUSBAUDIO_EXPORT uint32_t TUSBAUDIO_GetRefusedDeviceCount();

    /** The refused device at an index of the latest enumeration: its location on the bus (the port, "1-2"),
        zero-terminated into `location`, and why it was refused (TSTATUS_ACCESS_DENIED: no udev rule). */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetRefusedDeviceInfo (uint32_t index, char* location, uint32_t maxChars,
                                                                     TUsbAudioStatus* reason);

    /** The product id of the refused device at an index of the latest enumeration (read from what the system
        lists of it, without opening it), so that a message can name its model. */
    TUSBAUDIO_EXPORT TUsbAudioStatus TUSBAUDIO_GetRefusedDeviceProductId (uint32_t index, uint16_t* productId);

    /** Where the library's log lines go from now on; null: standard error. */
    TUSBAUDIO_EXPORT void TUSBAUDIO_SetLogFunction (TUsbAudioLogFunction function);
}

#pragma once

#include "device_server/models/common/DeviceKind.h"
#include "device_server/services/PresetManager.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/devices/Device.h"
#include "shared/network/dispatch/MessageBroadcaster.h"

#include <cstdint>
#include <memory>

/** The device server's object for one connected device: the USB device manager creates it, asks it
    for the device's identity, and calls init once to fill the device node; from then on it owns
    everything of the device (models, polling, meters, presets, tray entries) until the device leaves.

    The manager calls getUsbIds, getReleaseNumber, getName and getRequiredFirmwareVersion, then init;
    later perhaps stop and closeDevice; last the destructor. Message thread only.
*/
struct DeviceInterface
{
    virtual ~DeviceInterface() = default;

    /** Fills the device node (identity already set, not yet published). commandManager may be null:
        then no command is registered.
    */
    virtual void init (shared::Device& device, shared::CommandManager* commandManager,
                       maronel::network::MessageBroadcaster& broadcaster) = 0;

    /** Closes the USB device; the result is not used. */
    virtual void closeDevice() = 0;

    /** Stops the interface's periodic device traffic after a device error. */
    virtual void stop() = 0;

    /** The device's 16-bit release number (USB bcdDevice). */
    virtual uint16_t getReleaseNumber() const = 0;

    /** vendor id × 65536 + product id; -1 without a device. */
    virtual int32_t getUsbIds() const = 0;

    /** Whether the device is reached as an Audio Class device or by vendor requests. */
    virtual DeviceKind getDeviceKind() const = 0;

    /** The device node's "name". */
    virtual juce::String getName() const = 0;

    /** The device node's "minVersion". */
    virtual juce::String getRequiredFirmwareVersion() const = 0;

    std::unique_ptr<PresetManager> presetManager;
};

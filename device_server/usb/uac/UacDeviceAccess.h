#pragma once

#include "device_server/usb/uac/UacRequest.h"
#include "device_server/usb/uac/UacStatus.h"
#include "device_server/usb/uac/UsbConfigurationDescriptor.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace UacLib
{
    /*  What the Audio Class layer asks of the device behind a device handle. A thin bridge onto the
        driver binding's device object, so that descriptors and entities hold only the handle.
    */

    /** A copy of configuration descriptor 0, or none. */
    std::unique_ptr<UsbConfigurationDescriptor> copyConfigurationDescriptor (UsbDeviceHandle* handle);

    /** The text of string descriptor `index` (language 0); empty when there is none. */
    juce::String readStringDescriptor (UsbDeviceHandle* handle, uint8_t index);

    /** True when there is no device behind the handle or it reports itself unavailable. */
    bool isDeviceUnavailable (UsbDeviceHandle* handle);

    /** Sends the request through the device: statusOk, statusFailed (driver failure) or statusDeviceClosed. */
    UacStatus sendControlRequest (UsbDeviceHandle* handle, UacRequest& request);

    /** The driver's handle of the opened device, for the clock and sample-rate calls. */
    bool getDriverHandle (UsbDeviceHandle* handle, uint32_t& driverHandle);
}

/*
 * Bridges the Audio Class layer to the device object behind a handle. Each function tests the
 * handle for null first and then has its own fallback answer, so callers may pass on a handle they
 * never checked.
 */
#include "device_server/usb/uac/UacDeviceAccess.h"
#include "device_server/usb/uac/UsbDeviceHandle.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"
#include "device_server/usb/uac/UacStatus.h"

namespace UacLib
{
    std::unique_ptr<UsbConfigurationDescriptor> copyConfigurationDescriptor (UsbDeviceHandle* handle)
    {
        // The count is tested before configuration 0 is asked for, so a device without
        // configurations gives an empty pointer.
        if (handle == nullptr || handle->getDevice().getNumConfigurationDescriptors() == 0)
            return {};

        return handle->getDevice().getConfigurationDescriptor (0);
    }

    juce::String readStringDescriptor (UsbDeviceHandle* handle, uint8_t index)
    {
        // In USB descriptors, string index 0 means "no string", so the device is not asked.
        if (handle == nullptr || index == 0)
            return {};

        return handle->getDevice().getStringDescriptor (0, index);
    }

    bool isDeviceUnavailable (UsbDeviceHandle* handle)
    {
        return handle == nullptr || handle->getDevice().isUnavailable();
    }

    UacStatus sendControlRequest (UsbDeviceHandle* handle, UacRequest& request)
    {
        if (handle == nullptr)
            return statusFailed;

        return handle->getDevice().sendControlRequest (request);
    }

    bool getDriverHandle (UsbDeviceHandle* handle, uint32_t& driverHandle)
    {
        if (handle == nullptr)
            return false;

        // Written even when the result is false: driverHandle then holds noDriverHandle, while a
        // null handle leaves it untouched.
        driverHandle = handle->getDevice().getDriverHandle();
        return driverHandle != UsbDeviceImplBase::noDriverHandle;
    }
}

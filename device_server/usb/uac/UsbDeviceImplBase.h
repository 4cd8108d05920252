#pragma once

#include "device_server/usb/uac/RepeatedFailureLog.h"
#include "device_server/usb/uac/UacRequest.h"
#include "device_server/usb/uac/UacStatus.h"
#include "device_server/usb/uac/UsbConfigurationDescriptor.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace UacLib
{
    /** One Audio Class device as the driver presents it: identity, texts, descriptors, open and
        close, and the control requests of its audio-control interface.

        Results of open, close and requests are UacStatus values (see sendControlRequest).
        The order of the virtual operations is fixed; keep it when adding implementations.
    */
    class UsbDeviceImplBase
    {
    public:
        virtual ~UsbDeviceImplBase() = default;

        virtual uint32_t getVendorId() const = 0;
        virtual uint32_t getProductId() const = 0;

        /** The driver's instance id: identifies the device across enumerations. */
        virtual juce::String getUid() const = 0;

        /** The USB bcdDevice. */
        virtual uint32_t getReleaseNumber() const = 0;

        /** The release number as "major.minor.sub": bits 8-15, 4-7 and 0-3 in decimal. */
        virtual juce::String getVersionString() const = 0;

        virtual juce::String getProductName() const = 0;

        /** The first text of the driver's property record (the serial-number text). */
        virtual juce::String getPropertyText() const = 0;

        /** Reserved integer query; answers 0. */
        virtual int queryInteger() const = 0;

        virtual int getNumConfigurationDescriptors() const = 0;

        /** A new copy of a stored configuration descriptor (same bytes, same device handle), or none. */
        virtual std::unique_ptr<UsbConfigurationDescriptor> getConfigurationDescriptor (int index) const = 0;

        /** Reserved descriptor query; answers with no descriptor. */
        virtual std::unique_ptr<UsbDescriptor> queryDescriptor() const = 0;

        /** The text of USB string descriptor `index`; index 0 and every failure give an empty text. */
        virtual juce::String getStringDescriptor (uint16_t languageId, uint8_t index) = 0;

        /** Opens the device by its device index: statusOk, or statusFailed. */
        virtual UacStatus open() = 0;

        /** Closes the driver handle: statusOk, or statusFailed. */
        virtual UacStatus close() = 0;

        /** Sends one Audio Class request: statusOk (the request's `transferred` is set), statusFailed,
            or statusDeviceClosed when the device is closed.
        */
        virtual UacStatus sendControlRequest (UacRequest& request) = 0;

        /** A device that reports true refuses requests. */
        virtual bool isUnavailable() const = 0;

        /** Position of the device in the driver's latest enumeration. */
        virtual uint32_t getDeviceIndex() const = 0;

        /** The driver's handle of the open device (for the clock and sample-rate calls); noDriverHandle
            while the device is closed. */
        virtual uint32_t getDriverHandle() const = 0;

        /** No device: the driver never gives out this handle. */
        static constexpr uint32_t noDriverHandle = 0;

        /** Where the device's failures are logged, so that a device failing without end cannot fill the log. */
        RepeatedFailureLog& getFailureLog() noexcept { return failureLog; }

    private:
        RepeatedFailureLog failureLog;
    };
}

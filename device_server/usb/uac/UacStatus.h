#pragma once

#include <juce_core/juce_core.h>

namespace UacLib
{
    /** Results of every Audio Class request operation. Scoped, so that no bare number stands for
        one; the names are in UacLib itself (UacLib::statusOk).
    */
    enum class UacStatus : int
    {
        statusOk = 0,
        statusFailed = 2,        // driver error, driver function missing, no device, no request
        statusDeviceClosed = 5   // the device has not been opened
    };

    using enum UacStatus;

    class UsbDeviceHandle;

    /** The line "<file>:<line> - USB Error: <status>" that models write for a failed request. */
    juce::String makeUsbErrorLine (const char* sourceFile, int sourceLine, UacStatus status);

    /** Logs the line. */
    void logUsbError (const char* sourceFile, int sourceLine, UacStatus status);

    /** Logs a line of a device's failure in its failure log (repeats counted, see RepeatedFailureLog);
        plainly without a device.
    */
    void logFailure (const UsbDeviceHandle* device, const juce::String& line);

    /** Logs the " - USB Error: " line as logFailure does. */
    void logUsbError (const UsbDeviceHandle* device, const char* sourceFile, int sourceLine, UacStatus status);
}

/** Logs a failed request of a model with the model's source file name and line. */
#define UAC_LOG_USB_ERROR(status) ::UacLib::logUsbError (__FILE__, __LINE__, (status))

/** The same, in the failure log of the device of a handle (which may be null). */
#define UAC_LOG_DEVICE_USB_ERROR(device, status) ::UacLib::logUsbError ((device), __FILE__, __LINE__, (status))

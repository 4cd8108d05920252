/*
 * Formats a failed USB request as one line of text and chooses where it goes: the failure log of
 * the device when there is a handle, the JUCE logger when there is none.
 */
#include "device_server/usb/uac/UacStatus.h"

#include "device_server/usb/uac/UsbDeviceHandle.h"
#include "device_server/usb/uac/UsbDeviceImplBase.h"

namespace UacLib
{
    juce::String makeUsbErrorLine (const char* sourceFile, int sourceLine, UacStatus status)
    {
        // The file name alone: stable whatever folder the build ran in.
        const auto name = juce::String (sourceFile).fromLastOccurrenceOf ("/", false, false)
                                                   .fromLastOccurrenceOf ("\\", false, false);
        return name + ":" + juce::String (sourceLine) + " - USB Error: " + juce::String ((int) status);
    }

    void logUsbError (const char* sourceFile, int sourceLine, UacStatus status)
    {
        juce::Logger::writeToLog (makeUsbErrorLine (sourceFile, sourceLine, status));
    }

    void logFailure (const UsbDeviceHandle* device, const juce::String& line)
    {
        // A failure can be reported before any device exists, so a null handle is a valid argument
        // here.
        if (device == nullptr)
            juce::Logger::writeToLog (line);
        else
            device->getDevice().getFailureLog().write (line);
    }

    void logUsbError (const UsbDeviceHandle* device, const char* sourceFile, int sourceLine, UacStatus status)
    {
        logFailure (device, makeUsbErrorLine (sourceFile, sourceLine, status));
    }
}

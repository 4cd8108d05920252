#include "device_server/usb/uac/UacStatus.h"

namespace UacLib
{
    void logUsbError (const char* sourceFile, int sourceLine, UacStatus status)
    {
        // The file name alone: stable whatever folder the build ran in.
        const auto name = juce::String (sourceFile).fromLastOccurrenceOf ("/", false, false)
                                                   .fromLastOccurrenceOf ("\\", false, false);
        juce::Logger::writeToLog (name + ":" + juce::String (sourceLine) + " - USB Error: " + juce::String ((int) status));
    }
}

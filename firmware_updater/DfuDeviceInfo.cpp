#include "firmware_updater/DfuDeviceInfo.h"

juce::String DfuDeviceInfo::toString (const juce::String& separator) const
{
    // Unsigned: the table reads the product id back as a number and compares it with an image's.
    return juce::String (static_cast<int> (vendorId)) + separator + juce::String (static_cast<int> (productId))
         + separator + manufacturer + separator + product + separator + version;
}

bool DfuDeviceInfo::isSameUnitAs (const DfuDeviceInfo& other) const
{
    return ! portPath.empty() && busNumber == other.busNumber && portPath == other.portPath;
}

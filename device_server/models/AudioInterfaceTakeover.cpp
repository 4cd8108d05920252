/*
 * Decides whether a USB audio device's control interface may be taken from the system's audio
 * driver. The policy comes from an environment variable; under "ask" a text file of device keys,
 * one a line, settles it for devices already chosen. A caller builds a key with keyOf, tries
 * takesWithoutAsking, then asks, and calls remember once the user agrees. Taking the interface
 * itself is left to the caller.
 */
#include "device_server/models/AudioInterfaceTakeover.h"

#include "platform/PlatformFolders.h"
#include "shared/model/state/FileReplacement.h"

namespace
{
    const juce::String setting ("TAVRA_USB_TAKE_AUDIO_INTERFACE");

    // A remembered device a line: a few hundred devices at most, ever.
    constexpr juce::int64 maximumChoicesSize = 64 * 1024;
}

AudioInterfaceTakeover::Policy AudioInterfaceTakeover::policyFrom (const juce::String& text)
{
    // Case and surrounding blanks do not count: " Always " gives always, while an empty text or
    // "yes" gives ask.
    const auto value = text.trim().toLowerCase();
    return value == "always" ? Policy::always : value == "never" ? Policy::never : Policy::ask;
}

AudioInterfaceTakeover::Policy AudioInterfaceTakeover::getPolicy()
{
    return policyFrom (juce::SystemStats::getEnvironmentVariable (setting, {}));
}

// The policy is read once here and stays fixed for this object, whereas the static getPolicy reads
// the environment at each call.
AudioInterfaceTakeover::AudioInterfaceTakeover (const juce::File& choices)
    : policy (getPolicy()),
      choicesFile (choices != juce::File() ? choices
                                           : tavra::platform::getUserApplicationDataFolder().getChildFile ("Maronel/Tavra/usb-audio-interfaces"))
{
}

juce::String AudioInterfaceTakeover::keyOf (uint32_t vendorId, uint32_t productId, const juce::String& serialNumber, const juce::String& uid)
{
    // A serial number follows the unit from port to port; without one the port is all there is.
    const auto ids = juce::String::toHexString ((int) vendorId).paddedLeft ('0', 4).toUpperCase() + ":"
                   + juce::String::toHexString ((int) productId).paddedLeft ('0', 4).toUpperCase();
    // Dropping other characters keeps the key on one line: ids 0x1234 and 0x13 with serial "AB 12"
    // give "1234:0013:AB12". A serial with nothing left after this counts as none.
    const auto serial = serialNumber.retainCharacters ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_.");
    return serial.isNotEmpty() ? ids + ":" + serial : uid.removeCharacters ("\r\n");
}

juce::StringArray AudioInterfaceTakeover::readChoices() const
{
    // A file over 65536 bytes reads as no choices at all, just like a missing one.
    if (choicesFile.getSize() > maximumChoicesSize)
        return {};

    auto lines = juce::StringArray::fromLines (choicesFile.loadFileAsString());
    lines.trim();
    lines.removeEmptyStrings();
    return lines;
}

bool AudioInterfaceTakeover::takesWithoutAsking (const juce::String& deviceKey) const
{
    return policy == Policy::always || (policy == Policy::ask && readChoices().contains (deviceKey));
}

bool AudioInterfaceTakeover::asks (const juce::String& deviceKey) const
{
    // Under "ask" this is the exact opposite of takesWithoutAsking; under "always" and "never" it
    // is false.
    return policy == Policy::ask && ! takesWithoutAsking (deviceKey);
}

void AudioInterfaceTakeover::remember (const juce::String& deviceKey)
{
    auto choices = readChoices();

    // Returning here keeps each key in the file once and avoids a needless rewrite.
    if (choices.contains (deviceKey))
        return;

    choices.add (deviceKey);
    choicesFile.getParentDirectory().createDirectory();

    if (! shared::replaceFileAtomically (choicesFile, choices.joinIntoString ("\n") + "\n"))
        juce::Logger::writeToLog ("Could not remember the choice for " + deviceKey + " in " + choicesFile.getFullPathName());
}

DeviceServerHost::Alert AudioInterfaceTakeover::makeQuestion (const juce::String& productName, const juce::String& serialNumber)
{
    const auto device = productName.isNotEmpty() ? productName : juce::String ("device");
    const auto unit = serialNumber.isNotEmpty() ? device + " (serial number " + serialNumber + ")" : device;

    DeviceServerHost::Alert alert;
    alert.title = "TAKE CONTROL OF THE " + device.toUpperCase() + "?";
    alert.message = "The computer's own USB audio driver is using your " + unit + " to play and record sound, "
                    "and while it does, this program cannot control it.\n\n"
                    "To control it from here, this program takes the " + device + "'s control interface from the "
                    "system's audio driver. The " + device + "'s USB audio then stops on this computer until this "
                    "program quits or the " + device + " is unplugged; after that the system's audio driver has it back.\n\n"
                    "Take control of this " + device + "? It will be taken without asking from now on.";
    // The order matters: takeButton is 0, the index of the first button.
    alert.buttons = { "TAKE CONTROL", "NOT NOW" };
    return alert;
}

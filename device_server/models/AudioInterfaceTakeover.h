#pragma once

#include "device_server/models/common/DeviceServerHost.h"

#include <juce_core/juce_core.h>

/** What the device server does with an Audio Class device whose audio-control interface the system's USB
    audio driver holds (on Linux the kernel's snd-usb-audio holds that of every device it plays through):
    the setting TAVRA_USB_TAKE_AUDIO_INTERFACE ("ask", the default; "always"; "never"), the question the user
    is asked, and the devices the user chose to take it from, remembered in a file of the user's.

    Taking the interface stops the device's USB audio on this computer while the device server holds it.
*/
class AudioInterfaceTakeover
{
public:
    enum class Policy { ask, always, never };

    /** The policy a setting's text names; anything else asks. */
    static Policy policyFrom (const juce::String& setting);

    /** The policy TAVRA_USB_TAKE_AUDIO_INTERFACE names now. */
    static Policy getPolicy();

    /** Remembers choices in this file (one device a line); an empty File: the user's own. */
    explicit AudioInterfaceTakeover (const juce::File& choices = {});

    /** The device's key in the file: vendor, product and serial number when it has one, else its uid. */
    static juce::String keyOf (uint32_t vendorId, uint32_t productId, const juce::String& serialNumber, const juce::String& uid);

    /** Whether to take the interface without asking: always, or the user chose to for this device. */
    bool takesWithoutAsking (const juce::String& deviceKey) const;

    /** Whether to ask the user. */
    bool asks (const juce::String& deviceKey) const;

    /** Remembers that the user chose to take the interface of this device. */
    void remember (const juce::String& deviceKey);

    /** The question for a device, in plain words: its first button takes the interface. */
    static DeviceServerHost::Alert makeQuestion (const juce::String& productName, const juce::String& serialNumber);

    static constexpr int takeButton = 0;

    const juce::File& getChoicesFile() const noexcept { return choicesFile; }

private:
    juce::StringArray readChoices() const;

    const Policy policy;
    const juce::File choicesFile;
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** Reads everything a device holds back into its "State" tree, for a writer that must know what the
    device took (a SoundID import before it reports the profile imported) and for a server copy that
    must be made true again (the profile slots after a stalled request). A device interface keeps one
    per "State" tree; the values read go into the tree silently, as the device's change records do.

    The reader answers whether the device answered every read: a read it did not answer leaves the
    value the tree had, which is then not the device's. Message thread only.
*/
class DeviceReadBack
{
public:
    using Reader = std::function<bool()>;

    DeviceReadBack (juce::ValueTree state, Reader reader);
    ~DeviceReadBack();

    /** Whether a device interface reads the device of this "State" tree back. */
    static bool canRead (const juce::ValueTree& state);

    /** Reads the device of this "State" tree back now: true when it answered every read, false when
        not, none when no device interface reads it.
    */
    static std::optional<bool> readAgain (const juce::ValueTree& state);

private:
    juce::ValueTree state;
    Reader reader;

    JUCE_DECLARE_NON_COPYABLE (DeviceReadBack)
};

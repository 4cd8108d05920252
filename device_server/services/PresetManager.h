#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Stores the parameter values of one device as preset files on this machine and loads them back.

    The files live in <application data>/Maronel/MaronelDeviceManager/<device name>/presets, one
    "<preset name>.mdp" each, holding in JUCE's binary tree form:

        "Device" {"name"} > "State" > ... > "param" {"name", "value"}

    The device's tree gets a "Presets" child listing the stored presets ("Preset" {"name"}), rebuilt
    from the folder at construction and after every save, so clients can show it.

    Preset names come from network clients: a name that is not a plain file name (empty, a path
    separator, "..", a drive, control characters) is refused before any file is touched, and every
    file is checked to stay inside the preset folder. Files are replaced whole (temporary file,
    then renamed), and a file that cannot be read as a preset changes nothing and is logged.

    Message thread only (command handlers).
*/
class PresetManager
{
public:
    /** Works on the device's own node (the tree is shared, not copied) and lists its presets. */
    explicit PresetManager (juce::ValueTree deviceTree);

    /** Writes the values of the device's "State" tree under the name and refreshes the list.
        Returns false (and writes nothing) for a refused name, a device without "State", a new preset
        beyond maxPresets, a folder that would pass maxTotalBytes, or a failed write; each refusal is logged.
    */
    bool savePreset (const juce::String& name);

    /** Writes the stored values back into the device's "State" tree. Returns false (and changes
        nothing) for a refused name, a missing file or one that does not hold a preset.
    */
    bool loadPreset (const juce::String& name);

    /** Brings the device's "Presets" child in step with the ".mdp" files of the folder, sorted by name.
        Only what differs is added or removed, so clients receive one change per saved preset, not the
        whole list again.
    */
    void refreshPresetList();

    /** The folder of this device's presets (it may not exist yet). */
    const juce::File& getPresetFolder() const noexcept     { return presetFolder; }

    /** The file of a preset name, or juce::File() when the name is refused: a name that cleanPeerName
        would change, or that is no plain file name.
    */
    juce::File getPresetFile (const juce::String& name) const;

    /** The preset name a command payload carries: the name itself, or the first element of a var
        array, as text (a number counts as its digits), cleaned as peers' names are
        (maronel::network::cleanPeerName); an empty text (which every operation refuses) for anything
        else.
    */
    static juce::String getPresetName (const juce::var& payload);

    /** Strips a copy of a state tree down to what a preset keeps: every "param" node keeps only its
        "name" and "value"; all other nodes keep their properties.
    */
    static void reduceToParameters (juce::ValueTree tree);

    /** Copies the stored values of source into target, matching nodes by type and the key property
        (absent on both sides counts as equal) and parameters by "name". Parameters that exist on
        one side only, and stored parameters without a "value", are left alone.
    */
    static void mergeParameters (juce::ValueTree target, const juce::ValueTree& source, const juce::Identifier& key);

    /** The largest preset file that is read. */
    static constexpr juce::int64 maxPresetFileSize = 16 * 1024 * 1024;

    /** Clients name presets, so the count and the disk they take are bounded per device folder. A
        preset saved again under its own name is always allowed while the folder stays in size.
    */
    static constexpr int maxPresets = 256;
    static constexpr juce::int64 maxTotalBytes = 64 * 1024 * 1024;

    static constexpr const char* fileExtension = ".mdp";

private:
    juce::Array<juce::File> findPresetFiles() const;

    juce::ValueTree device;
    juce::File presetFolder;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

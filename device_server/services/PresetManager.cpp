/*
 * Moves parameter values between a device's live tree and files on disk. Saving copies the "State"
 * child, strips the copy down to its parameters, serialises it in memory, checks the limits and
 * then replaces the file; loading reads a file through a bounded reader and merges what matches
 * into the live "State". Both directions turn the name into a file through getPresetFile, which
 * depends on the folder the constructor worked out from the device's name. refreshPresetList
 * mirrors that folder into the tree at construction and after a successful save.
 */
#include "device_server/services/PresetManager.h"

#include "platform/PlatformFolders.h"
#include "shared/model/state/FileReplacement.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"
#include "shared/network/sync/BoundedValueTreeReader.h"

#include <cmath>
#include <exception>
#include <optional>

namespace treeIds = shared::treeIds;

namespace
{

    // The folder name of devices that have no name (spelled as the stored folders are).
    const char* const unknownDeviceFolder = "UNKOWN-DEVICE";

    // The ".." test applies anywhere in the name, so "a..b" is refused while "Mix 1.2" passes.
    // Separators and the colon are refused on every platform, whatever the local file system would
    // allow.
    bool isPlainFileName (const juce::String& name)
    {
        if (name.isEmpty() || name.contains (".."))
            return false;

        for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
                return false;
        }

        return true;
    }

    // The device's name comes from the device: it is made into a plain folder name, not refused.
    juce::String getDeviceFolderName (const juce::ValueTree& device)
    {
        const auto name = maronel::network::cleanPeerName (device[treeIds::name].toString());
        // Each step works on the result of the one before: "a..b" becomes "a_b", and trimming
        // comes last so that spaces left at the ends by the removals do not reach the folder name.
        auto legal = juce::File::createLegalFileName (name).replace ("..", "_").trim();

        for (auto p = legal.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return unknownDeviceFolder;

        // A lone dot would resolve to the base folder itself, so it gets the same fallback as an
        // empty name.
        return (legal.isEmpty() || legal == ".") ? juce::String (unknownDeviceFolder) : legal;
    }

    bool isNumber (const juce::var& v)
    {
        return v.isInt() || v.isInt64() || v.isDouble();
    }

    bool keysMatch (const juce::ValueTree& a, const juce::ValueTree& b, const juce::Identifier& key)
    {
        const auto* x = a.getPropertyPointer (key);
        const auto* y = b.getPropertyPointer (key);

        // With at least one pointer null, comparing the pointers gives true just when both are
        // null: nodes without the key match each other, but not a node that has it.
        if (x == nullptr || y == nullptr)
            return x == y;

        if (isNumber (*x) && isNumber (*y))
            return static_cast<double> (*x) == static_cast<double> (*y);

        return *x == *y;
    }

    // Only plain values reach the device's parameters: a preset file is outside data.
    bool isUsableValue (const juce::var& value)
    {
        if (value.isDouble())
            return std::isfinite (static_cast<double> (value));

        return ! value.isVoid() && ! value.isUndefined();
    }
}

PresetManager::PresetManager (juce::ValueTree deviceTree)
    : device (std::move (deviceTree))
{
    const auto base = tavra::platform::getUserApplicationDataFolder().getChildFile ("Maronel").getChildFile ("MaronelDeviceManager");
    presetFolder = base.getChildFile (getDeviceFolderName (device)).getChildFile ("presets");
    jassert (presetFolder.isAChildOf (base));

    refreshPresetList();
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    // Only a name as clients' names are cleaned becomes a file: no bidirectional overrides, line
    // breaks or runs of spaces in a file name.
    if (! isPlainFileName (name) || name != maronel::network::cleanPeerName (name))
        return {};

    const auto file = presetFolder.getChildFile (name + fileExtension);

    // getChildFile resolves relative parts, so the resulting path is checked as well as the name.
    if (file.getParentDirectory() != presetFolder)
        return {};

    return file;
}

juce::String PresetManager::getPresetName (const juce::var& payload)
{
    const auto* arguments = payload.getArray();

    if (arguments != nullptr && arguments->isEmpty())
        return {};

    const auto& name = arguments != nullptr ? arguments->getReference (0) : payload;

    // A text or a number names a preset; a list, an object, bytes, a flag or nothing does not.
    if (! (name.isString() || name.isInt() || name.isInt64() || name.isDouble()))
        return {};

    return maronel::network::cleanPeerName (name.toString());
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (file == juce::File())
    {
        juce::Logger::writeToLog ("PresetManager::savePreset - refused preset name \"" + name + "\"");
        return false;
    }

    const auto state = device.getChildWithName (treeIds::State);

    if (! state.isValid())
    {
        juce::Logger::writeToLog ("PresetManager::savePreset - the device has no state to save");
        return false;
    }

    juce::ValueTree preset (treeIds::Device);
    preset.setProperty (treeIds::name, device[treeIds::name], nullptr);

    // The copy is what gets stripped; running reduceToParameters on state itself would take the
    // properties off the live parameters.
    auto values = state.createCopy();
    reduceToParameters (values);
    preset.appendChild (values, nullptr);

    // Serialising to memory first gives the exact size for the limit below while the stored file
    // is still untouched.
    juce::MemoryOutputStream bytes;
    preset.writeToStream (bytes);

    const auto files = findPresetFiles();
    const auto replacing = files.contains (file);

    if (! replacing && files.size() >= maxPresets)
    {
        juce::Logger::writeToLog ("PresetManager::savePreset - refused \"" + name + "\": the device has "
                                  + juce::String (maxPresets) + " presets already");
        return false;
    }

    // The file being replaced is left out, as its bytes go away: with 63 MB in other presets a new
    // version of exactly 1 MB still passes, and one byte more is refused.
    juce::int64 folderBytes = 0;

    for (const auto& existing : files)
        if (existing != file)
            folderBytes += existing.getSize();

    if (folderBytes + (juce::int64) bytes.getDataSize() > maxTotalBytes)
    {
        juce::Logger::writeToLog ("PresetManager::savePreset - refused \"" + name + "\": the presets would take more than "
                                  + juce::String (maxTotalBytes / (1024 * 1024)) + " MB");
        return false;
    }

    if (! shared::replaceFileAtomically (file, bytes.getData(), bytes.getDataSize()))
    {
        juce::Logger::writeToLog ("PresetManager::savePreset - could not write " + file.getFullPathName());
        return false;
    }

    refreshPresetList();
    return true;
}

bool PresetManager::loadPreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (file == juce::File())
    {
        juce::Logger::writeToLog ("PresetManager::loadPreset - refused preset name \"" + name + "\"");
        return false;
    }

    if (! file.existsAsFile())
        return false;

    if (file.getSize() > maxPresetFileSize)
    {
        juce::Logger::writeToLog ("PresetManager::loadPreset - preset file too large: " + file.getFullPathName());
        return false;
    }

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return false;

    juce::ValueTree preset;

    try
    {
        maronel::network::BoundedValueTreeReader reader (data.getData(), data.getSize());
        preset = reader.readTree();

        // Bytes left over after a complete tree mean the file is something else, so it is treated
        // like one that failed to parse.
        if (! reader.isExhausted())
            preset = {};
    }
    catch (const std::exception&)
    {
        preset = {};
    }

    // An emptied preset yields an invalid child here, so a read error, leftover bytes and a
    // missing "State" meet in one check.
    const auto source = preset.getChildWithName (treeIds::State);
    auto target = device.getChildWithName (treeIds::State);

    if (! source.isValid())
    {
        juce::Logger::writeToLog ("PresetManager::loadPreset - not a preset file: " + file.getFullPathName());
        return false;
    }

    if (! target.isValid())
        return false;

    mergeParameters (target, source, treeIds::index);
    return true;
}

juce::Array<juce::File> PresetManager::findPresetFiles() const
{
    auto files = presetFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension);
    // The wildcard search may ignore case on some platforms; this exact comparison drops "A.MDP"
    // there too.
    files.removeIf ([] (const juce::File& f) { return ! f.getFileName().endsWith (fileExtension); });
    files.sort();
    return files;
}

void PresetManager::refreshPresetList()
{
    auto presets = device.getChildWithName (treeIds::Presets);

    if (! presets.isValid())
    {
        presets = juce::ValueTree (treeIds::Presets);
        device.appendChild (presets, nullptr);
    }

    juce::StringArray names;

    for (const auto& file : findPresetFiles())
        names.add (file.getFileNameWithoutExtension());

    // Both lists are in order: walk them together, removing what is gone and inserting what is new.
    int index = 0;

    for (const auto& name : names)
    {
        // Each pass ends the loop, removes an entry, or inserts the sought name, which the next
        // pass then finds. With A, C listed and A, B, C on disk, B is inserted before C; with A,
        // B, C listed and A, C on disk, B is removed.
        while (index < presets.getNumChildren())
        {
            const auto listed = presets.getChild (index)[treeIds::name].toString();

            if (listed == name)
                break;

            if (! names.contains (listed) || presets.getChild (index).getType() != treeIds::Preset)
                presets.removeChild (index, nullptr);
            else
                presets.addChild (juce::ValueTree (treeIds::Preset, { { treeIds::name, name } }), index, nullptr);
        }

        if (index == presets.getNumChildren())
            presets.appendChild (juce::ValueTree (treeIds::Preset, { { treeIds::name, name } }), nullptr);

        ++index;
    }

    while (presets.getNumChildren() > index)
        presets.removeChild (index, nullptr);
}

void PresetManager::reduceToParameters (juce::ValueTree tree)
{
    if (tree.hasType (treeIds::param))
    {
        // Both values are copied out before the properties are cleared, since removeAllProperties
        // empties the storage they are read from. The optional keeps an absent property apart from
        // one that holds an empty var.
        const auto name = tree.getPropertyPointer (treeIds::name) != nullptr ? std::optional (tree[treeIds::name]) : std::nullopt;
        const auto value = tree.getPropertyPointer (treeIds::value) != nullptr ? std::optional (tree[treeIds::value]) : std::nullopt;
        tree.removeAllProperties (nullptr);

        // A parameter without a value stays without one, so loading it leaves the device's value alone.
        if (name)
            tree.setProperty (treeIds::name, *name, nullptr);

        if (value)
            tree.setProperty (treeIds::value, *value, nullptr);

        return;
    }

    for (auto child : tree)
        reduceToParameters (child);
}

void PresetManager::mergeParameters (juce::ValueTree target, const juce::ValueTree& source, const juce::Identifier& key)
{
    for (auto t : target)
    {
        for (const auto& s : source)
        {
            if (s.getType() != t.getType() || ! keysMatch (s, t, key))
                continue;

            if (s.hasType (treeIds::param) && s[treeIds::name] == t[treeIds::name])
            {
                if (const auto* value = s.getPropertyPointer (treeIds::value); value != nullptr && isUsableValue (*value))
                    t.setProperty (treeIds::value, *value, nullptr);

                // The first stored parameter with this name decides, even when its value was
                // unusable; later duplicates are not looked at.
                break;
            }

            // The search goes on after this: source nodes with the same type and key are merged in
            // turn, so for a parameter stored in several of them the last usable value stays.
            mergeParameters (t, s, key);
        }
    }
}

#pragma once

#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace shared::importExport
{
    /** What went wrong with an import; the application shows an alert for every code but 0. */
    enum COMPATIBILITY_ISSUE_TYPE : int
    {
        NO_ISSUE = 0,
        FIRMWARE_INCOMPATIBLE = 1,
        VERSIONS_INCOMPATIBLE = 2,
        IMPORT_FAILED = 3,          // no message of its own: the generic one
        INVALID_DATA = 4,
        DEVICE_NOT_FOUND = 5,
        INVALID_FILE_PATH = 6,
        DEVICE_DID_NOT_ANSWER = 7,  // no message of its own: the generic one
        DIFFERENT_DEVICE = 8,
        SOUNDID_INCOMPATIBLE = 9
    };

    using IssueCallback = std::function<void (COMPATIBILITY_ISSUE_TYPE)>;

    /** Why a path is not one to import from, or empty when it is: it must be absolute, end in ".tpf"
        and name a regular file (not a FIFO, device or folder) of at most shared::maxProfileFileSize bytes
        on a local file system.
    */
    juce::String checkImportPath (const juce::String& path);

    /** The file's tree (root "Devices"), read without blocking on anything but a regular file, or an
        invalid tree when the path fails checkImportPath or the file cannot be read, decrypted or parsed.
    */
    juce::ValueTree readImportFile (const juce::String& path, const juce::MemoryBlock& key);

    /** Whether the file may be imported into the device ("Device" tree): same "pid", the file's
        format version at least formatVersion and its firmware version at least the product's entry
        of minimumVersions ("<pid in decimal>:<version>"). Reports the outcome through the callback,
        0 when it passes; every failure reports a code.
    */
    bool checkCompatibility (const juce::String& path, const IssueCallback& report, const juce::ValueTree& device,
                             const juce::String& formatVersion, const juce::StringArray& minimumVersions,
                             const juce::MemoryBlock& key);

    /** Copies the source's parameter values into the target's like-named parameters, pairing
        children by position: each value is constrained by the target's value model, and a target
        that is not editable keeps its value. Returns whether anything changed.
    */
    bool importValues (juce::ValueTree target, const juce::ValueTree& source, const ValueModelService& models, bool logChanges);
}

/*
 * Puts the shared profile checks into words for the user, an empty string meaning no objection.
 * The content check runs the file check first, so a file refused there is never read or parsed.
 */
#include "control_app/shell/ProfileFileCheck.h"

#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

juce::String ProfileFileCheck::whyUnreadable (const juce::File& file)
{
    if (! file.exists())
        return "there is no such file";

    if (file.isDirectory())
        return "it is a folder";

    const auto problem = shared::checkProfileFile (file);

    if (problem.isEmpty())
        return {};

    // This comparison and the next depend on the exact wording of checkProfileFile(); a text they
    // do not match reaches the user unchanged.
    if (problem == "not a regular file")
        return "it is not a regular file (a pipe or a device)";

    if (problem.startsWith ("larger than"))
        return "it is larger than " + juce::File::descriptionOfSizeInBytes (shared::maxProfileFileSize) + ", more than any profile";

    return problem;
}

juce::String ProfileFileCheck::whyNotImportable (const juce::File& file, const juce::MemoryBlock& key)
{
    if (const auto reason = whyUnreadable (file); reason.isNotEmpty())
        return reason;

    // A file that does not decrypt or parse gives no tree.
    const auto devices = shared::readProfileFile (file, true, "Devices", key);

    if (! devices.isValid())
        return "it is not a TAVRA profile, or it is damaged or was exported with another profile-file key";

    // A child of an invalid tree is invalid too, so a missing Device and a missing State both end
    // here.
    if (! devices.getChildWithName (ids::Device).getChildWithName (ids::State).isValid())
        return "it holds no device settings";

    return {};
}

juce::String ProfileFileCheck::describe (const juce::String& path, const juce::String& reason)
{
    return path + ": " + reason;
}

/*
 * Vets a profile file for a device and copies parameter values from one tree into another. Both
 * path functions test the form of the path first and then leave the file itself to the platform
 * reader, under one size limit. checkCompatibility reads the file, stops at the first check that
 * fails and reports one code. It does not hand the tree on, so a caller that wants the contents
 * reads the file again with readImportFile. importValues works on trees alone and tells its caller
 * through the result whether anything was written.
 */
#include "device_server/app/ProfileImport.h"

#include "platform/LocalFileReader.h"
#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/VersionComparison.h"

namespace treeIds = shared::treeIds;

namespace shared::importExport
{
    namespace
    {
        /** Why the path is not one to import from, or empty. */
        juce::String checkPathForm (const juce::String& path)
        {
            // The form is settled before a juce::File is made from the text, because juce::File
            // expects an absolute path.
            if (! path.startsWithChar ('/'))
                return "not an absolute path";

            if (! path.endsWithIgnoreCase (".tpf"))
                return "not a .tpf file";

            return {};
        }

        // Splits each entry at its first colon, so "12:1.4" gives 1.4 for product "12". The first
        // matching entry wins. An unlisted product and an entry with nothing after the colon both
        // give an empty string, which checkCompatibility takes as a product that accepts no
        // imports.
        juce::String findMinimumVersion (const juce::StringArray& minimumVersions, const juce::String& productId)
        {
            for (const auto& entry : minimumVersions)
                if (entry.upToFirstOccurrenceOf (":", false, false).equalsIgnoreCase (productId))
                    return entry.fromFirstOccurrenceOf (":", false, false);

            return {};
        }

        // Void, an empty array and empty text count as no value. The numbers 0 and false do count,
        // because their text is "0".
        bool hasValue (const juce::var& value)
        {
            if (value.isVoid())
                return false;

            if (auto* array = value.getArray())
                return ! array->isEmpty();

            return value.toString().isNotEmpty();
        }
    }

    juce::String checkImportPath (const juce::String& path)
    {
        if (auto problem = checkPathForm (path); problem.isNotEmpty())
            return problem;

        return tavra::platform::checkLocalRegularFile (juce::File (path), maxProfileFileSize);
    }

    juce::ValueTree readImportFile (const juce::String& path, const juce::MemoryBlock& key)
    {
        juce::MemoryBlock data;
        auto problem = checkPathForm (path);

        if (problem.isEmpty())
            problem = tavra::platform::readLocalRegularFile (juce::File (path), maxProfileFileSize, data);

        if (problem.isNotEmpty())
        {
            juce::Logger::writeToLog ("Profile file refused: " + path + " is " + problem);
            return {};
        }

        return readProfileData (data.getData(), data.getSize(), true, treeIds::Devices, key);
    }

    bool checkCompatibility (const juce::String& path, const IssueCallback& report, const juce::ValueTree& device,
                             const juce::String& formatVersion, const juce::StringArray& minimumVersions,
                             const juce::MemoryBlock& key)
    {
        // Returns false so that each check below can report its code and leave in one statement.
        auto fail = [&report] (COMPATIBILITY_ISSUE_TYPE issue)
        {
            if (report != nullptr)
                report (issue);

            return false;
        };

        // Looking up a child of an invalid tree gives another invalid tree, so an unreadable file,
        // a missing Device and a missing State all end in the one test below.
        const auto file = readImportFile (path, key);
        const auto fileDevice = file.getChildWithName (treeIds::Device);

        if (! fileDevice.getChildWithName (treeIds::State).isValid())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, the file holds no device state");
            return fail (INVALID_DATA);
        }

        // Compared as text, so a pid held as a number equals the same pid held as a string.
        if (fileDevice[treeIds::pid].toString() != device[treeIds::pid].toString())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, the profile is for another device");
            return fail (DIFFERENT_DEVICE);
        }

        // Going through int gives the plain decimal form that the entries of minimumVersions use.
        const auto productId = juce::String ((int) fileDevice[treeIds::pid]);
        const auto minimumVersion = findMinimumVersion (minimumVersions, productId);

        if (minimumVersion.isEmpty())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, no profiles can be imported into product " + productId);
            return fail (IMPORT_FAILED);
        }

        // Two versions count here: the format version on the file's root and the firmware version
        // on its Device node. Either one being too old refuses the file.
        if (! isVersionAtLeast (file[treeIds::version].toString(), formatVersion)
            || ! isVersionAtLeast (fileDevice[treeIds::version].toString(), minimumVersion))
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, incompatible versions");
            return fail (VERSIONS_INCOMPATIBLE);
        }

        if (report != nullptr)
            report (NO_ISSUE);

        return true;
    }

    // The target comes by value, but a ValueTree is a handle to a shared node, so the writes reach
    // the caller's tree.
    bool importValues (juce::ValueTree target, const juce::ValueTree& source, const ValueModelService& models, bool logChanges)
    {
        bool changed = false;

        // Pairing by position alone could match unrelated parameters, so the names must agree too.
        // The keys need only be present and are not compared. A source without a usable value
        // leaves the target as it is.
        if (target.hasProperty (treeIds::value) && target.hasProperty (treeIds::key) && target.hasProperty (treeIds::name)
            && source.hasProperty (treeIds::value) && source.hasProperty (treeIds::key) && source.hasProperty (treeIds::name)
            && target[treeIds::name] == source[treeIds::name] && hasValue (source[treeIds::value]))
        {
            // A parameter without a model of its own is left alone rather than written unchecked.
            if (auto model = models.getValueModel ((int) target[treeIds::key]))
            {
                // The value is constrained before it is compared: if the model turns 12 into 10
                // and the target already holds 10, nothing is written and no change is reported.
                const auto value = model->constrain (source[treeIds::value]);
                // A parameter without an "editable" property counts as editable.
                const auto editable = ! target.hasProperty (treeIds::editable) || (bool) target[treeIds::editable];

                if (editable && value != target[treeIds::value])
                {
                    if (logChanges)
                        juce::Logger::writeToLog (target[treeIds::name].toString() + ", old value: " + target[treeIds::value].toString()
                                                  + " New value " + value.toString());

                    target.setProperty (treeIds::value, value, nullptr);
                    changed = true;
                }
            }
        }

        // Stops at the shorter child list, so with three target children and two source children
        // the third stays as it is. The call stands left of the || because on the right it would
        // be skipped once something had changed.
        for (int i = 0; i < target.getNumChildren() && i < source.getNumChildren(); ++i)
            changed = importValues (target.getChild (i), source.getChild (i), models, logChanges) || changed;

        return changed;
    }
}

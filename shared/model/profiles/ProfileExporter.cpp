/*
 * Exports one device's current profile from the live tree to an encrypted file. A request for
 * another profile runs in two steps: the target file is remembered in the exporter and the switch
 * is asked for by changing the tree, then a listener on the completion parameter writes the file
 * later. The exporter's file field is the shared state: a set file means an export is pending, and
 * the write clears it whether it succeeded or not.
 */
#include "shared/model/profiles/ProfileExporter.h"

#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace shared
{
    namespace
    {

        /** The first "param" below the tree (depth first) with that "name". */
        juce::ValueTree findProfiles (const juce::ValueTree& device)
        {
            // An invalid tree gives invalid children, so a missing State needs no check of its
            // own.
            return device.getChildWithName (treeIds::State).getChildWithName (treeIds::Profiles);
        }
    }

    void selectProfile (ProfileExporter& exporter, int profileIndex, const juce::File& targetFile)
    {
        const auto profiles = findProfiles (exporter.device);

        if (! profiles.isValid())
        {
            juce::Logger::writeToLog ("Profiles vt not found");
            return;
        }

        const auto currentParameter = shared::tree::findParameter (profiles, "CurProfile");
        const auto current = currentParameter.isValid() ? (int) currentParameter[treeIds::value] : -1;

        if (current < 0)
            return;

        exporter.exportFile = targetFile;

        if (profileIndex == current)
        {
            exportProfile (exporter);
            return;
        }

        juce::Logger::writeToLog ("UI Select preset: " + juce::String (profileIndex));

        auto done = shared::tree::findParameter (profiles, "profileMgrDone");

        if (! done.isValid())
        {
            // Nothing would ever tell us the switch is over; exporting now would write the old profile.
            juce::Logger::writeToLog ("profileMgrDone not found: profile not exported");
            exporter.exportFile = juce::File();
            exporter.waiter.reset();
        }
        else
        {
            // A ValueTree does not notify when a property is set to the value it already has, so a
            // 1 left by an earlier switch would hide the next 1.
            done.setProperty (treeIds::value, 0, nullptr);

            auto* owner = &exporter;
            // Replaces any earlier wait, so at most one switch is awaited. The raw pointer holds
            // because the exporter owns the listener and cannot be copied or moved.
            exporter.waiter = std::make_unique<PropertyListener> (done, treeIds::value, [owner] (const juce::var& value)
            {
                if ((int) value <= 0)
                    return;

                exportProfile (*owner);
                owner->waiter.reset(); // last: this listener, and this function, go with it
            }, true);
        }

        // Done last, so that a completion raised during this very call is neither overwritten by
        // the 0 above nor missed by the listener.
        auto currentToChange = currentParameter;
        currentToChange.setProperty (treeIds::value, profileIndex, nullptr);
    }

    void exportProfile (ProfileExporter& exporter)
    {
        // A late completion ends here, for example when the current profile was exported while an
        // earlier switch was still awaited.
        if (exporter.exportFile == juce::File())
            return;

        juce::ValueTree devices ("Devices");
        devices.copyPropertiesFrom (exporter.device.getParent(), nullptr);

        juce::ValueTree device ("Device");
        device.copyPropertiesFrom (exporter.device, nullptr);
        devices.appendChild (device, nullptr);

        juce::ValueTree state (treeIds::State);
        device.appendChild (state, nullptr);

        juce::Logger::writeToLog ("Starting profile export");

        for (const auto& child : exporter.device.getChildWithName (treeIds::State))
        {
            if (child.hasType ("RoomCorrection") || child.hasType (treeIds::Profiles) || child.hasType ("Outputs"))
            {
                juce::Logger::writeToLog ("Exporting " + child.getType().toString());
                // A node has only one parent, so the live tree keeps its own and the export gets a
                // copy.
                state.appendChild (child.createCopy(), nullptr);
            }
        }

        if (! writeProfileFile (devices, true, exporter.exportFile, exporter.key))
            juce::Logger::writeToLog ("Profile export failed: could not write " + exporter.exportFile.getFullPathName());

        exporter.exportFile = juce::File();
    }

    juce::ValueTree getCurrentProfile (const juce::ValueTree& state)
    {
        const auto profiles = state.getChildWithName (treeIds::Profiles);
        const auto currentParameter = shared::tree::findParameter (profiles, "CurProfile");

        if (! currentParameter.isValid())
            return {};

        const auto current = (int) currentParameter[treeIds::value];

        // A Profile without an index is skipped, because its void value would convert to 0 and
        // match profile 0. With duplicates the first one wins.
        for (const auto& child : profiles)
            if (child.hasType (treeIds::Profile) && child.hasProperty (treeIds::index) && (int) child[treeIds::index] == current)
                return child;

        return {};
    }
}

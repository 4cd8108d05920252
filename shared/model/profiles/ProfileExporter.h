#pragma once

#include "shared/model/profiles/ProfileFileKey.h"
#include "shared/model/devices/PropertyListener.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace shared
{
    /** The control program's export of one device's current profile to a ".tpf" file; one per selected
        device. Dropping it (with its waiter) abandons a pending export without writing anything.
    */
    struct ProfileExporter
    {
        explicit ProfileExporter (juce::ValueTree deviceNode) : device (std::move (deviceNode)) {}

        juce::File exportFile;                    ///< the target while an export is pending, else empty
        juce::ValueTree device;                   ///< the selected "Device" node of the client's tree
        std::unique_ptr<PropertyListener> waiter; ///< waits for "profileMgrDone" after a profile switch
        juce::MemoryBlock key = getProfileFileKey();

        JUCE_DECLARE_NON_COPYABLE (ProfileExporter)
    };

    /** Exports the profile with the given index to the file. When it is not the current profile, first
        sets "CurProfile" to it and writes the file once the device server raises "profileMgrDone" above 0.
        Nothing happens without a "Profiles" tree (logged) or a current profile. Message thread.
    */
    void selectProfile (ProfileExporter& exporter, int profileIndex, const juce::File& targetFile);

    /** Writes "Devices" (the properties of the device's parent) / "Device" / "State" with copies of the
        device state's "RoomCorrection", "Profiles" and "Outputs" to the pending export file, encrypted,
        and ends the pending export. Does nothing when no export is pending.
    */
    void exportProfile (ProfileExporter& exporter);

    /** The "Profile" child of the state's "Profiles" whose "index" equals the "CurProfile" parameter's
        value, or an invalid tree.
    */
    juce::ValueTree getCurrentProfile (const juce::ValueTree& state);
}

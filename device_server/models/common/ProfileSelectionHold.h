#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** The device's profile selection, held for one writer that must write and save the slot it selected
    (a SoundID import). A profile manager keeps one per "Profiles" tree: while the selection is held,
    a slot that a client selects is not sent to the device; "CurProfile" goes back to the device's slot
    and the last slot asked for is selected when the hold ends, so nothing asked for is lost.

    The hold is the "selectionHeld" property of the "Profiles" tree; clients cannot set it (they
    write only parameter values).

    The holder also asks the device itself which slot it has selected (readFromDevice): the tree's
    "CurProfile" follows the device's change records and trails a selection made at the device (its
    front panel). Message thread only.
*/
class ProfileSelectionHold : private juce::ValueTree::Listener
{
public:
    static void hold (juce::ValueTree profiles);
    static void release (juce::ValueTree profiles);
    static bool isHeld (const juce::ValueTree& profiles);

    /** The holder's own selection, sent to the device while the hold stays (a client's waits still);
        false when no profile manager keeps this tree or the device refused it.
    */
    static bool selectForHolder (const juce::ValueTree& profiles, int slot);

    /** The holder's selection of a slot even when the device has it selected already, so that the device
        recalls it as it is stored and drops its unsaved changes; false as for selectForHolder.
    */
    static bool recallForHolder (const juce::ValueTree& profiles, int slot);

    /** What the device holds now, as it answers a read. */
    struct DeviceSelection
    {
        int slot = -1;                  // the selected slot, -1 none
        bool unsavedChanges = false;    // the selected profile has changes not yet saved
    };

    using DeviceReader = std::function<std::optional<DeviceSelection>()>;

    /** Whether a profile manager that can read its device keeps this tree. */
    static bool readsDevice (const juce::ValueTree& profiles);

    /** The device's selection read from the device now (the tree's parameters take it too); none when
        the device did not answer or no profile manager that reads its device keeps this tree.
    */
    static std::optional<DeviceSelection> readFromDevice (const juce::ValueTree& profiles);

    /** select sends a slot to the device as a client's selection does (also when the device has it
        selected already, where evenIfSelected); readDevice reads the device's selection (and publishes
        it in the tree), none when the device did not answer.
    */
    using Selector = std::function<void (int slot, bool evenIfSelected)>;
    ProfileSelectionHold (juce::ValueTree profiles, Selector select, DeviceReader readDevice = {});
    ~ProfileSelectionHold() override;

    /** Called by the selection's change handler: true when the selection is held, and then the slot
        waits for the release and the handler sends nothing (the parameter is put back).
    */
    bool defer (int slot);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    static bool selectAsHolder (const juce::ValueTree& profiles, int slot, bool evenIfSelected);

    juce::ValueTree profiles;
    Selector select;
    DeviceReader readDevice;
    std::optional<int> wanted;
    bool holderSelecting = false;

    JUCE_DECLARE_NON_COPYABLE (ProfileSelectionHold)
};

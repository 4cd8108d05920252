#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** The device's profile selection, held for one writer that must write and save the slot it selected
    (a SoundID import). A profile manager keeps one per "Profiles" tree: while the selection is held,
    a slot that a client selects is not sent to the device; "CurProfile" goes back to the device's slot
    and the last slot asked for is selected when the hold ends, so nothing asked for is lost.

    The hold is the "selectionHeld" property of the "Profiles" tree; clients cannot set it (they
    write only parameter values). Message thread only.
*/
class ProfileSelectionHold : private juce::ValueTree::Listener
{
public:
    static void hold (juce::ValueTree profiles);
    static void release (juce::ValueTree profiles);
    static bool isHeld (const juce::ValueTree& profiles);

    /** select sends a slot to the device as a client's selection does. */
    ProfileSelectionHold (juce::ValueTree profiles, std::function<void (int slot)> select);
    ~ProfileSelectionHold() override;

    /** Called by the selection's change handler: true when the selection is held, and then the slot
        waits for the release and the handler sends nothing (the parameter is put back).
    */
    bool defer (int slot);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ValueTree profiles;
    std::function<void (int)> select;
    std::optional<int> wanted;

    JUCE_DECLARE_NON_COPYABLE (ProfileSelectionHold)
};

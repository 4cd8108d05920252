#pragma once

#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <vector>

class ProfileAction;

/** The one watcher of the device's "Profiles" that every profile key shares: knows the active slot from
    "CurProfile", lights the keys of that slot and darkens the others, redraws the keys when profiles are
    renamed or moved, and marks keys of invalid profiles unavailable. Message thread only.
*/
class ProfileActionContainer : private juce::ValueTree::Listener
{
public:
    ProfileActionContainer (juce::ValueTree profiles, std::shared_ptr<shared::ValueModelService> service);
    ~ProfileActionContainer() override;

    /** Recalls the valid profile of the slot: the keys follow at once and "CurProfile" is written;
        false (nothing changes) when the slot holds no valid profile.
    */
    bool selectSlot (int slot);

    void registerAction (int slot, ProfileAction& action);
    void removeAction (ProfileAction& action);

    int getCurrentSlot() const noexcept   { return currentSlot; }
    int getCurrentIndex() const noexcept  { return currentIndex; }

    int getSlotOfIndex (int index) const;
    juce::ValueTree getProfileOfSlot (int slot, bool validOnly) const;
    juce::String getProfileName (int slot) const;

    /** Every slot's profile name that is not empty, as property-inspector items (slot + 1). */
    juce::Array<juce::var> listProfiles() const;

    static constexpr int numSlots = 4;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void updateSlotStates (int oldSlot, int newSlot);
    void refreshImages (int slot, ProfileAction& action);
    void refreshAll();

    std::map<int, std::vector<ProfileAction*>> slots;
    juce::ValueTree profiles;
    std::shared_ptr<shared::ValueModelService> service;
    int currentIndex = 0;
    int currentSlot = 0;
};

/*
 * Tracks which profile slot is active and shows it on the keys registered for each slot. A press
 * comes in through selectSlot, a change made elsewhere through valueTreePropertyChanged; both end
 * in updateSlotStates and then store the new currentSlot. "CurProfile" holds a profile's "index",
 * whereas keys are filed by slot, the profile's "profileIndex" parameter, so getSlotOfIndex
 * translates between them. The slots map holds raw pointers, so an action has to be removed before
 * it is destroyed.
 */
#include "streamdeck_plugin/actions/ProfileActionContainer.h"

#include "streamdeck_plugin/actions/ParameterWrite.h"
#include "streamdeck_plugin/actions/ProfileAction.h"

ProfileActionContainer::ProfileActionContainer (juce::ValueTree p, std::shared_ptr<shared::ValueModelService> s)
    : profiles (std::move (p)), service (std::move (s))
{
    // A listener on the root tree also hears property changes in its sub-trees, which is where the
    // parameters sit.
    profiles.addListener (this);
    const auto current = streamdeck::findParameterBelow (profiles, "CurProfile");

    if (current.isValid())
    {
        currentIndex = (int) current["value"];
        currentSlot = getSlotOfIndex (currentIndex);
    }
}

ProfileActionContainer::~ProfileActionContainer()
{
    profiles.removeListener (this);
}

int ProfileActionContainer::getSlotOfIndex (int index) const
{
    for (const auto& profile : profiles)
        if (profile.hasProperty ("index") && (int) profile["index"] == index)
        {
            const auto slot = streamdeck::findParameterBelow (profile, "profileIndex");
            return slot.isValid() ? (int) slot["value"] : 0;
        }

    // An index that no profile carries counts as slot 0, the same value currentSlot starts with.
    return 0;
}

juce::ValueTree ProfileActionContainer::getProfileOfSlot (int slot, bool validOnly) const
{
    juce::ValueTree found;

    for (const auto& profile : profiles)
    {
        if (profile.getType() != juce::Identifier ("Profile"))
            continue;

        const auto slotParam = streamdeck::findParameterBelow (profile, "profileIndex");

        // A missing "value" is rejected explicitly, because it would convert to 0 and pass for
        // slot 0.
        if (! slotParam.isValid() || ! slotParam.hasProperty ("value") || (int) slotParam["value"] != slot)
            continue;

        // A profile without a "profileValid" parameter yields a void value here, which reads as
        // false, so it counts as invalid.
        if (validOnly && ! (bool) streamdeck::findParameterBelow (profile, "profileValid")["value"])
            continue;

        // The search goes on after a match: if two profiles claim the same slot, the later one in
        // the tree is returned.
        found = profile;
    }

    return found;
}

juce::String ProfileActionContainer::getProfileName (int slot) const
{
    // Profiles marked invalid are included, so their keys and list entries still carry a name.
    const auto profile = getProfileOfSlot (slot, false);
    return profile.isValid() ? streamdeck::findParameterBelow (profile, "name")["value"].toString() : juce::String();
}

juce::Array<juce::var> ProfileActionContainer::listProfiles() const
{
    juce::Array<juce::var> items;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto name = getProfileName (slot);

        if (name.isNotEmpty())
            items.add (ESDWidgetAction::makeItem (name, slot + 1));
    }

    return items;
}

bool ProfileActionContainer::selectSlot (int slot)
{
    const auto profile = getProfileOfSlot (slot, true);

    if (! profile.isValid())
        return false;

    const auto index = (int) profile["index"];
    // Runs while currentSlot still holds the old slot, whose keys have to be darkened.
    updateSlotStates (currentSlot, slot);
    streamdeck::writeParameterValue (streamdeck::findParameterBelow (profiles, "CurProfile"), index, service.get(), this);
    currentIndex = index;
    currentSlot = slot;
    return true;
}

void ProfileActionContainer::registerAction (int slot, ProfileAction& action)
{
    // An action sits in at most one slot's list; removing it first lets new settings move it to
    // another slot without leaving the old slot driving its key.
    removeAction (action);
    slots[slot].push_back (&action);
    refreshImages (slot, action);

    for (auto* registered : slots[slot])
        registered->key.setValue (currentSlot == slot);
}

void ProfileActionContainer::removeAction (ProfileAction& action)
{
    for (auto& [slot, actions] : slots)
    {
        const auto found = std::find (actions.begin(), actions.end(), &action);

        if (found != actions.end())
        {
            actions.erase (found);
            // Erasing invalidates the iterators of this list, and there is no second entry to look
            // for.
            return;
        }
    }
}

// Going from slot 0 to slot 2 sets the keys of slot 0 to 0, then those of slot 2 to 1. A slot
// without keys gets an empty list from operator[], so the loops do nothing.
void ProfileActionContainer::updateSlotStates (int oldSlot, int newSlot)
{
    // The same slot again must not blink its keys.
    if (oldSlot != newSlot)
        for (auto* action : slots[oldSlot])
            action->key.setValue (0);

    for (auto* action : slots[newSlot])
        action->key.setValue (1);
}

void ProfileActionContainer::refreshImages (int slot, ProfileAction& action)
{
    const auto name = getProfileName (slot);

    if (name.isEmpty())
        return;

    // Both states are drawn up front, so a later change of state needs no new image. The number
    // drawn is slot + 1: slot 0 shows "1".
    for (int state = 0; state < 2; ++state)
    {
        const auto icon = streamdeck::loadSvgIcon (action.getPackageFolder(), "/imgs/key_icons/profile_" + juce::String (state));
        action.setKeyImage (streamdeck::renderKeyImage (icon.get(), name, juce::String (slot + 1)), state);
    }
}

void ProfileActionContainer::refreshAll()
{
    // The inner loop walks a copy, so it stays valid even if the slot's list changes while a key
    // is redrawn.
    for (auto& [slot, actions] : slots)
        for (auto* action : std::vector<ProfileAction*> (actions))
            refreshImages (slot, *action);
}

void ProfileActionContainer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree.getType() != juce::Identifier ("param"))
        return;

    const auto name = tree["name"].toString();

    if (name == "profileIndex")
    {
        // The active profile itself has moved, while "CurProfile" keeps its index. If it goes from
        // slot 1 to slot 3, the keys of slot 1 go dark, those of slot 3 light up and currentSlot
        // becomes 3.
        if (profiles.isValid() && tree.getParent().hasProperty ("index") && (int) tree.getParent()["index"] == currentIndex)
        {
            updateSlotStates (currentSlot, (int) tree["value"]);
            currentSlot = (int) tree["value"];
        }

        // Needed for a move of an inactive profile too, since names are looked up by slot.
        refreshAll();
    }
    else if (name == "CurProfile")
    {
        currentIndex = (int) tree["value"];
        const auto slot = getSlotOfIndex (currentIndex);
        updateSlotStates (currentSlot, slot);
        currentSlot = slot;
    }
    else if (name == "name")
    {
        refreshAll();
    }
    else if (name == "profileValid")
    {
        if (! profiles.isValid())
            return;

        const auto slotParam = streamdeck::findParameterBelow (tree.getParent(), "profileIndex");

        if (slotParam.isValid())
            for (auto* action : slots[(int) slotParam["value"]])
                action->setAvailable ((bool) tree["value"]);
    }
}

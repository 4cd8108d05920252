#include "device_server/models/common/ProfileSelectionHold.h"

#include "shared/model/values/WriteRefusalScope.h"

#include <algorithm>
#include <vector>

namespace
{
    const juce::Identifier selectionHeld ("selectionHeld");

    // The holds that exist, one per profile manager (message thread only).
    std::vector<ProfileSelectionHold*>& existingHolds()
    {
        static std::vector<ProfileSelectionHold*> holds;
        return holds;
    }
}

void ProfileSelectionHold::hold (juce::ValueTree profiles)
{
    profiles.setProperty (selectionHeld, true, nullptr);
}

void ProfileSelectionHold::release (juce::ValueTree profiles)
{
    profiles.removeProperty (selectionHeld, nullptr);
}

bool ProfileSelectionHold::isHeld (const juce::ValueTree& profiles)
{
    return (bool) profiles.getProperty (selectionHeld, false);
}

bool ProfileSelectionHold::selectForHolder (const juce::ValueTree& profiles, int slot)
{
    return selectAsHolder (profiles, slot, false);
}

bool ProfileSelectionHold::recallForHolder (const juce::ValueTree& profiles, int slot)
{
    return selectAsHolder (profiles, slot, true);
}

bool ProfileSelectionHold::selectAsHolder (const juce::ValueTree& profiles, int slot, bool evenIfSelected)
{
    for (auto* h : existingHolds())
    {
        if (h->profiles != profiles || h->select == nullptr)
            continue;

        const juce::ScopedValueSetter<bool> passing (h->holderSelecting, true);
        h->select (slot, evenIfSelected);

        // A selection the device refused has gone back to the device's slot.
        for (const auto& parameter : profiles)
            if (parameter.hasType ("param") && parameter["name"].toString() == "CurProfile")
                return (int) parameter["value"] == slot;

        return true;
    }

    return false;
}

bool ProfileSelectionHold::readsDevice (const juce::ValueTree& profiles)
{
    const auto& holds = existingHolds();
    return std::any_of (holds.begin(), holds.end(), [&] (const auto* h) { return h->profiles == profiles && h->readDevice != nullptr; });
}

std::optional<ProfileSelectionHold::DeviceSelection> ProfileSelectionHold::readFromDevice (const juce::ValueTree& profiles)
{
    for (auto* h : existingHolds())
        if (h->profiles == profiles && h->readDevice != nullptr)
            return h->readDevice();

    return std::nullopt;
}

ProfileSelectionHold::ProfileSelectionHold (juce::ValueTree p, Selector s, DeviceReader r)
    : profiles (std::move (p)), select (std::move (s)), readDevice (std::move (r))
{
    profiles.addListener (this);
    existingHolds().push_back (this);
}

ProfileSelectionHold::~ProfileSelectionHold()
{
    auto& holds = existingHolds();
    holds.erase (std::remove (holds.begin(), holds.end(), this), holds.end());
    profiles.removeListener (this);
}

bool ProfileSelectionHold::defer (int slot)
{
    if (! isHeld (profiles) || holderSelecting)
        return false;

    wanted = slot;
    juce::Logger::writeToLog ("Profile slot " + juce::String (slot) + " will be selected when the import that holds the selection is done");

    // The parameter goes back to the slot the device has.
    shared::WriteRefusalScope::refuse (nullptr);
    return true;
}

void ProfileSelectionHold::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != profiles || property != selectionHeld || isHeld (profiles) || ! wanted.has_value())
        return;

    const auto slot = *wanted;
    wanted.reset();
    juce::Logger::writeToLog ("Selection released: selecting profile slot " + juce::String (slot));
    select (slot, false);
}

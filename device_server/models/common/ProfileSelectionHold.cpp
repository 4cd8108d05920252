#include "device_server/models/common/ProfileSelectionHold.h"

#include "shared/model/values/WriteRefusalScope.h"

namespace
{
    const juce::Identifier selectionHeld ("selectionHeld");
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

ProfileSelectionHold::ProfileSelectionHold (juce::ValueTree p, std::function<void (int)> s)
    : profiles (std::move (p)), select (std::move (s))
{
    profiles.addListener (this);
}

ProfileSelectionHold::~ProfileSelectionHold()
{
    profiles.removeListener (this);
}

bool ProfileSelectionHold::defer (int slot)
{
    if (! isHeld (profiles))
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
    select (slot);
}

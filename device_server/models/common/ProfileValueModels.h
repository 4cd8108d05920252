#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The value models of a device's profile manager and slots (both products). */
class ProfileValueModels
{
public:
    /** The active profile's slot, -1 for none. */
    static juce::ValueTree currentProfile();

    /** The profile manager's report that an operation has finished (0-2). */
    static juce::ValueTree managerDone();

    /** A slot's name: text of 1 to 31 characters of the valid characters (ProfileName). */
    static juce::ValueTree name();

    /** A slot's position in the user's profile list (0-31). */
    static juce::ValueTree position();
};

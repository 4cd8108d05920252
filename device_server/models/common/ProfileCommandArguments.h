#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The arguments of the profile commands (new, save, delete, duplicate, export...): a command's
    payload is a var array, and an argument that is not there counts as missing.
*/
class ProfileCommandArguments
{
public:
    /** Whether the payload is an array (the save command takes one without elements). */
    static bool isArray (const juce::var& payload);

    /** The first element as text. */
    static std::optional<juce::String> getName (const juce::var& payload);

    /** The first element as an int (a number, or a text holding one). */
    static std::optional<int> getSlot (const juce::var& payload);
};

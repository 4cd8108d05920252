#pragma once

#include "shared/model/values/ValueModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/** Profile names as the devices keep them: a 32-byte field of at most 31 bytes of UTF-8 text and a
    terminating zero, upper-case, of the characters the profile-name value model allows.
*/
class ProfileName
{
public:
    static constexpr std::size_t fieldSize = 32;
    static constexpr std::size_t maxBytes = fieldSize - 1;

    /** The characters a profile name may hold (no lower-case letters). */
    static juce::String getValidCharacters();

    /** The text cut to at most 31 bytes of UTF-8, never inside a character. */
    static juce::String cutToField (const juce::String& text);

    /** A name as it goes to the device: upper-case, through the name model (when given), cut to the field. */
    static juce::String forDevice (const juce::String& name, const shared::ValueModel* nameModel);

    /** The bytes of a name write: the name's UTF-8 bytes (at most 31) and one zero byte. */
    static juce::MemoryBlock toField (const juce::String& name);

    /** A name read from the device: the text up to the first zero byte within the first 31 bytes; an
        incomplete character at the cut is dropped, and so is any byte that is not UTF-8.
    */
    static juce::String fromField (const void* data, std::size_t size);
};

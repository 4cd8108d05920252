#pragma once

#include "shared/model/json/BoundedJsonReader.h"

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    /** A tree as a JSON object: each property becomes a member of that name (in property order), then each
        child a member named after its type (in child order). A second member of one name turns it into an
        array, so several children of one type become an array of objects and a single child stays a
        plain object. Binary property values become text (JUCE's base-64 form).
    */
    juce::var valueTreeToJson (const juce::ValueTree& tree);

    /** A JSON object as a new tree of the given type: an object member becomes a child named after the
        member; an array member gives one such child per object element, up to the first element that is
        not an object, where the whole array becomes a property of that name instead (children made from
        earlier elements stay); any other member becomes a property. Anything but an object gives an
        empty tree of the type.
    */
    juce::ValueTree jsonToValueTree (const juce::var& object, const juce::Identifier& type);

    /** The JSON text of a value on several lines: two spaces of indentation per level on top of
        indentLevel, CR LF line ends, non-ASCII characters written as UTF-8, doubles with at most
        maxDecimalPlaces decimals (non-finite ones as null).
    */
    juce::String formatJson (const juce::var& value, int maxDecimalPlaces, int indentLevel = 0);
}

#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    /** The "valType" texts of value-model descriptions.

        The text type keeps the spelling the Windows build has always written ("class juce::String"):
        stored files and clients compare it, so every platform writes exactly this text.
    */
    namespace valueTypeNames
    {
        inline constexpr const char* intType = "int";
        inline constexpr const char* floatType = "float";
        inline constexpr const char* stringType = "class juce::String";
    }

    /** The "valType" text for a parameter of type T (int, float or juce::String). */
    template <typename T>
    juce::String getValueTypeName();

    template <> inline juce::String getValueTypeName<int>()          { return valueTypeNames::intType; }
    template <> inline juce::String getValueTypeName<float>()        { return valueTypeNames::floatType; }
    template <> inline juce::String getValueTypeName<juce::String>() { return valueTypeNames::stringType; }
}

#pragma once

#include <juce_core/juce_core.h>

namespace shared
{
    constexpr int maxJsonNesting = 64;

    /** Parses JSON text from outside the program (files, peers) into a var: an object or an array at the
        top, strict JSON, objects keeping their member order. Unlike juce::JSON::parse it cannot overflow on
        numbers, recurse without limit or accept ill-formed UTF-8: text nested deeper than maxJsonNesting,
        numbers that are not finite, empty member names and anything that is not JSON are refused. On
        failure returns a void var and describes the problem in errorMessage.
    */
    juce::var parseBoundedJson (const juce::String& text, juce::String& errorMessage);
}

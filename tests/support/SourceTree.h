#pragma once

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** A file or folder of the checkout the tests were built from ("tests/e2e"), whatever folder they run in. */
    inline juce::File sourceTreeFile (const juce::String& relativePath)
    {
        return juce::File (TAVRA_SOURCE_DIR).getChildFile (relativePath);
    }
}

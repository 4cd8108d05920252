#pragma once

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** A fresh folder below the system's temporary folder, deleted with everything in it on destruction. */
    class TemporaryFolder
    {
    public:
        TemporaryFolder();
        ~TemporaryFolder();

        const juce::File& getFolder() const noexcept { return folder; }
        juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
    };
}

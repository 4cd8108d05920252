#pragma once

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** A fresh folder below the system's temporary folder that no other process can be handed, deleted
        with everything in it on destruction.

        Test programs run side by side (ctest -j, one process per test): the folder is created and named
        in one step, so two tests never share one. Throws std::runtime_error when none can be made.
    */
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

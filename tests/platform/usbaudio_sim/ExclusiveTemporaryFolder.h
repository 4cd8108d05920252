#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tavra::test
{
    /** A folder below the system's temporary folder that no other process can be handed, deleted with
        everything in it on destruction.

        Test programs run side by side (ctest -j), one process per test. A name found free and then
        created can be taken by another process in between, and both then share one folder: one
        overwrites the other's files or deletes them all when it finishes. mkdtemp creates the
        folder and picks its name in one step, so that cannot happen.
    */
    class ExclusiveTemporaryFolder
    {
    public:
        ExclusiveTemporaryFolder()
        {
            auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tavra-usbaudio-test-XXXXXX").getFullPathName().toStdString();

            if (::mkdtemp (path.data()) != nullptr)
                folder = juce::File (path);

            EXPECT_TRUE (folder.isDirectory()) << "cannot create a temporary folder from " << path;
        }

        ~ExclusiveTemporaryFolder()
        {
            if (folder != juce::File())
                folder.deleteRecursively();
        }

        const juce::File& getFolder() const noexcept { return folder; }
        juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (ExclusiveTemporaryFolder)
    };
}

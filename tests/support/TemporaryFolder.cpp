#include "tests/support/TemporaryFolder.h"

namespace tavra::test
{
    TemporaryFolder::TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tavra-test", {}, false))
    {
        folder.createDirectory();
    }

    TemporaryFolder::~TemporaryFolder()
    {
        folder.deleteRecursively();
    }
}

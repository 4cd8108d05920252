#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tavra::test
{
    TemporaryFolder::TemporaryFolder()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("tavra-test-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (path.data()) != nullptr)
            folder = juce::File (path);

        EXPECT_TRUE (folder.isDirectory()) << "cannot create a temporary folder from " << path;
    }

    TemporaryFolder::~TemporaryFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }
}

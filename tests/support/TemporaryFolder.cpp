#include "tests/support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tavra::test
{
    TemporaryFolder::TemporaryFolder()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("tavra-test-XXXXXX").getFullPathName().toStdString();

        // Thrown, not asserted: benchmarks use it too, without GoogleTest, which reports the
        // exception as the test's failure.
        if (::mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder from " + path);

        folder = juce::File (path);
    }

    TemporaryFolder::~TemporaryFolder()
    {
        // Not juce::File::deleteRecursively, which leaves sockets behind (and with them the folder, and a
        // simulated driver's owner that ends only once its socket is gone).
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }
}

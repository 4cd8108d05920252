// Feeds arbitrary bytes to the profile-file reader, as a plain file and as an encrypted one, and to the
// decryption alone. Half of the inputs are first encrypted with the fuzzer's own key, so that the JSON
// reader and the tree conversion behind a successful decryption are reached as well. Beyond not crashing
// and staying within the fuzzer's memory limits, a tree that is read must survive being written again.

#include "shared/model/profiles/ProfileCipher.h"
#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/profiles/ProfileJson.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    const juce::MemoryBlock& fuzzKey()
    {
        static const juce::MemoryBlock key = []
        {
            juce::MemoryBlock k (32);

            for (size_t i = 0; i < k.getSize(); ++i)
                k[i] = (char) (i * 37 + 11);

            return k;
        }();

        return key;
    }

    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    void checkRewrite (const juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return;

        juce::String error;
        const auto text = shared::formatJson (shared::valueTreeToJson (tree), 16, 4);
        const auto again = shared::parseBoundedJson (text, error);

        if (again.getDynamicObject() == nullptr)
            std::abort(); // what the writer produces must always read back
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto& key = fuzzKey();

    checkRewrite (shared::readProfileData (data, size, false, "Devices", key));
    checkRewrite (shared::readProfileData (data, size, true, "Devices", key));

    // The first byte chooses whether the rest is taken as plaintext behind a valid encryption.
    if (size > 0 && (data[0] & 1) != 0)
    {
        const auto encrypted = shared::encryptProfileData (data + 1, size - 1, key);
        checkRewrite (shared::readProfileData (encrypted.getData(), encrypted.getSize(), true, "Devices", key));
    }

    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}

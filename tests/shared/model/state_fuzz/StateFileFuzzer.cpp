// Feeds arbitrary bytes to the state-file readers as the file's content: the remotes list's poll, the
// whole-state read, and the removal of one remote client's entry and of the first by address. Beyond not
// crashing and staying within the fuzzer's limits: a reader never writes, a removal takes out exactly the
// entry it was given and leaves every other entry as it was.

#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace
{
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    /** A folder of its own, removed when the process ends. */
    struct StateFolder
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("tavra-state-fuzz-" + juce::String ((int) ::getpid()));

        StateFolder()   { folder.createDirectory(); }
        ~StateFolder()  { folder.deleteRecursively(); }
    };

    const juce::File& stateFile()
    {
        static const StateFolder state;
        static const juce::File file = state.folder.getChildFile ("state.xml");
        return file;
    }

    juce::MemoryBlock contents()
    {
        juce::MemoryBlock block;
        stateFile().loadFileAsData (block);
        return block;
    }

}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    namespace ids = shared::treeIds;

    if (! stateFile().replaceWithData (data, size))
        return 0;

    const auto clients = shared::readRemoteClients (stateFile());
    shared::loadStateTree (stateFile());

    if (contents() != juce::MemoryBlock (data, size))
        std::abort(); // reading never writes

    if (clients.isValid() && clients.getNumChildren() > 0)
    {
        // The last entry is the one least likely to be found first by its address alone.
        const auto index = clients.getNumChildren() - 1;
        const auto entry = clients.getChild (index);

        if (entry.hasType (ids::RemoteClient) && entry.hasProperty (ids::ipAddress))
        {
            int firstSame = -1;

            for (int i = 0; i < clients.getNumChildren() && firstSame < 0; ++i)
            {
                const auto other = clients.getChild (i);

                if (other.hasType (ids::RemoteClient) && other.hasProperty (ids::ipAddress)
                    && other[ids::ipAddress].toString() == entry[ids::ipAddress].toString()
                    && (bool) other.getProperty (ids::accepted, false) == (bool) entry.getProperty (ids::accepted, false)
                    && other[ids::name].toString() == entry[ids::name].toString())
                    firstSame = i;
            }

            // What the removal must leave: the state as read, without that entry, as XML carries it.
            auto expected = shared::loadStateTree (stateFile()).createCopy();
            expected.getChildWithName (ids::RemoteClients).removeChild (firstSame, nullptr);
            expected = juce::ValueTree::fromXml (expected.toXmlString());

            if (shared::removeRemoteClientEntry (stateFile(), entry)
                && ! shared::readRemoteClients (stateFile()).isEquivalentTo (expected.getChildWithName (ids::RemoteClients)))
                std::abort();
        }

        stateFile().replaceWithData (data, size);
        shared::removeRemoteClient (stateFile(), clients.getChild (0)[ids::ipAddress].toString());
        shared::readRemoteClients (stateFile());
    }

    juce::Logger::setCurrentLogger (nullptr);
    return 0;
}

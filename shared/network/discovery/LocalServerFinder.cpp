#include "shared/network/discovery/LocalServerFinder.h"

namespace maronel::network
{
    LocalServerFinder::LocalServerFinder (NodeStateManager& table, LocalServerRecord recordToRead)
        : nodeTable (table), record (std::move (recordToRead))
    {
    }

    LocalServerFinder::~LocalServerFinder()
    {
        stop();
    }

    void LocalServerFinder::start()
    {
        if (started)
            return;

        started = true;
        nodeTable.addListener (this);
        startTimer (checkIntervalMs);
        check();
    }

    void LocalServerFinder::stop()
    {
        if (! started)
            return;

        started = false;
        stopTimer();
        nodeTable.removeListener (this);
    }

    bool LocalServerFinder::isOffered (const INode* node) const
    {
        return node != nullptr && offered.has_value() && node->getId() == offered->id;
    }

    void LocalServerFinder::check()
    {
        if (! started)
            return;

        const auto entry = record.read();

        // Gone: whatever is recorded next is new, even where it names the same server and port again.
        if (! entry.has_value())
        {
            offered.reset();
            return;
        }

        if (offered == entry)
            return;

        offered = entry;
        const SocketAddress address { juce::IPAddress::local(), (juce::uint16) entry->tcpPort };

        const juce::ScopedLock sl (nodeTable.getLock());

        if (auto* node = nodeTable.getNode (entry->id))
        {
            if (node->isConnected())
            {
                stopTimer();
                return;
            }

            // Reported as moved even to the address it has: added twice, it would be mirrored twice.
            juce::Logger::writeToLog ("This user's device server listens at " + address.toString());
            nodeTable.updateNodeAddress (address, entry->id);
            return;
        }

        juce::Logger::writeToLog ("This user's device server listens at " + address.toString());
        nodeTable.createAndAddNode (address, entry->id, NodeType::Server, entry->name);
    }

    void LocalServerFinder::nodeConnected (INode* node)
    {
        if (isOffered (node))
            stopTimer();
    }

    void LocalServerFinder::offeredServerLost (INode* node)
    {
        if (! isOffered (node))
            return;

        // The server may still be there (a dropped connection) or gone with its record: look again.
        offered.reset();

        if (started && ! isTimerRunning())
            startTimer (checkIntervalMs);
    }
}

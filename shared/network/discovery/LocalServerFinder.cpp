#include "shared/network/discovery/LocalServerFinder.h"

#include <atomic>
#include <limits>

namespace maronel::network
{
    /** Reads the record when asked and hands what it found to the message thread. */
    class LocalServerFinder::RecordReader : private juce::Thread
    {
    public:
        RecordReader (LocalServerFinder& finderToTell, LocalServerRecord recordToRead)
            : juce::Thread ("Local server record"), finder (finderToTell), record (std::move (recordToRead))
        {
        }

        ~RecordReader() override
        {
            *alive = false;
            signalThreadShouldExit();
            notify();

            // Nothing it does can block: the record is opened without waiting, and the system's socket
            // tables answer at once.
            stopThread (-1);
        }

        /** Has the record looked at again; the answer comes with this number. */
        void look (int number)
        {
            if (! isThreadRunning())
                startThread();

            lookWanted = number;
            notify();
        }

        int getLooksMade() const noexcept   { return looksMade; }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                const auto number = lookWanted.exchange (0);

                if (number == 0)
                {
                    wait (-1);
                    continue;
                }

                auto found = record.findServer();
                ++looksMade;

                juce::MessageManager::callAsync ([flag = alive, &owner = finder, found = std::move (found), number]
                {
                    if (*flag)
                        owner.offer (found, number);
                });
            }
        }

        LocalServerFinder& finder;
        const LocalServerRecord record;
        std::atomic<int> lookWanted { 0 }; // the number of the look asked for; 0: none
        std::atomic<int> looksMade { 0 };
        std::shared_ptr<bool> alive = std::make_shared<bool> (true); // read on the message thread only
    };

    LocalServerFinder::LocalServerFinder (NodeStateManager& table, LocalServerRecord recordToRead)
        : nodeTable (table), reader (std::make_unique<RecordReader> (*this, std::move (recordToRead)))
    {
    }

    LocalServerFinder::~LocalServerFinder()
    {
        stop();
        reader.reset();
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

        // Never 0, which stands for no look.
        lastLookAsked = lastLookAsked == std::numeric_limits<int>::max() ? 1 : lastLookAsked + 1;
        reader->look (lastLookAsked);
    }

    void LocalServerFinder::timerCallback()
    {
        // A look still being made answers for this one: asking anew while answers are slower than the
        // interval would drop every answer.
        if (lastLookAnswered == lastLookAsked)
            check();
    }

    int LocalServerFinder::getLooksMade() const noexcept
    {
        return reader->getLooksMade();
    }

    void LocalServerFinder::offer (const std::optional<LocalServerRecord::Entry>& entry, int look)
    {
        if (! started)
            return;

        // What an earlier look found may have gone since (a server that crashed): the look asked for
        // after it answers instead.
        if (look != lastLookAsked)
            return;

        lastLookAnswered = look;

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

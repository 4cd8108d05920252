/*
 * Turns changes in a tree into blocks of change records and limits how often they are sent.
 * Property changes are queued by node path and name, so a later value replaces an unsent one; a
 * flush thread sends the first block soon after the call that made it, then at most once inside
 * the window that follows and once at its end. Changes to the children are sent at once behind the
 * queued records or, in mode propertyChangesOnly, only renumber the queued paths. One lock guards
 * the queue and the window state and is held while sending.
 */
#include "shared/network/sync/ThrottledValueTreeSynchroniser.h"

#include <cmath>

namespace shared
{
    namespace
    {
        constexpr size_t reservedRecordBytes = 256;

        // The path index lists the nearest step first. Reversed, a parent's path is the beginning
        // of the path of everything below it, which remapPending relies on: {2, 0} becomes {0, 2},
        // child 2 of the root's child 0.
        std::vector<juce::int32> rootFirst (std::vector<juce::int32> path)
        {
            std::reverse (path.begin(), path.end());
            return path;
        }
    }

    /** Sleeps until a record waits with no window open, sends it, then flushes at the end of each
        window for as long as the windows have something to send.
    */
    class ThrottledValueTreeSynchroniser::FlushThread : public juce::Thread
    {
    public:
        explicit FlushThread (ThrottledValueTreeSynchroniser& o) : juce::Thread ("Tree flush"), owner (o) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                // Waits without a timeout, so whoever asks the thread to exit must also signal
                // this event.
                owner.recordWaiting.wait (-1);

                if (threadShouldExit())
                    break;

                // Lets the rest of the message thread's call join the record; bounded, should that
                // call run long or no message loop run.
                owner.leadingReady.wait (flushIntervalMs);

                while (! threadShouldExit() && owner.flushAndKeepWindow())
                    waitOutWindow();
            }
        }

    private:
        /** The window's length, sending on the way what was not sent in it yet, once the message
            thread's call that made it has finished.
        */
        void waitOutWindow()
        {
            // The end is fixed once, so that wakes on the way do not lengthen the window: in a
            // window of 100 ms, a wake after 30 ms leaves 70 ms to wait.
            const auto end = juce::Time::getMillisecondCounterHiRes() + flushIntervalMs;

            for (auto left = (double) flushIntervalMs; left > 0.0 && ! threadShouldExit();
                 left = end - juce::Time::getMillisecondCounterHiRes())
            {
                // Rounded up, because 0.4 ms cut down to 0 would make the loop spin instead of
                // sleep.
                if (owner.leadingReady.wait ((int) std::ceil (left)) && ! threadShouldExit())
                    owner.sendNotYetSent();
            }
        }

        ThrottledValueTreeSynchroniser& owner;
    };

    /** Wakes the flush thread once the message thread has finished the call that made a change. */
    class ThrottledValueTreeSynchroniser::LeadingWake : public juce::AsyncUpdater
    {
    public:
        explicit LeadingWake (juce::WaitableEvent& e) : event (e) {}
        // An AsyncUpdater must not be destroyed with an update still pending.
        ~LeadingWake() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override { event.signal(); }

    private:
        juce::WaitableEvent& event;
    };

    ThrottledValueTreeSynchroniser::ThrottledValueTreeSynchroniser (const juce::ValueTree& tree, SendFunction sendFunction, Mode m)
        : root (tree), pathIndex (tree), send (std::move (sendFunction)), mode (m),
          flushThread (std::make_unique<FlushThread> (*this)),
          leadingWake (std::make_unique<LeadingWake> (leadingReady))
    {
        jassert (send != nullptr);

        // After the index, which must hear a change before this does.
        root.addListener (this);
        // Started last, when all that the thread uses, leadingWake included, has been built.
        flushThread->startThread();
    }

    ThrottledValueTreeSynchroniser::~ThrottledValueTreeSynchroniser()
    {
        leadingWake->cancelPendingUpdate();
        // The exit flag is set before the events are signalled, so that the woken thread sees it.
        // Both events are needed, as the thread may be waiting on either, and stopThread then
        // waits without limit, so no send is running afterwards. Nothing is flushed here: records
        // still queued can be lost.
        flushThread->signalThreadShouldExit();
        flushThread->notify();
        recordWaiting.signal();
        leadingReady.signal();
        flushThread->stopThread (-1);
        root.removeListener (this);
    }

    void ThrottledValueTreeSynchroniser::addPending (Key key, PendingRecord record)
    {
        const juce::ScopedLock sl (lock);
        // Both tests come before the insertion, which fills the queue and moves the key away. A
        // record wakes the thread only if it is the first one with no window open; later ones from
        // the same call just join it. Inside a window, a key that the window has not sent yet asks
        // for an early send, unless that was used up.
        const auto opensWindow = pending.empty() && ! windowOpen;
        const auto notSentInWindow = windowOpen && ! sentInsideWindow && sentInWindow.count (key) == 0;
        pending[std::move (key)] = std::move (record);

        // Under the lock, so that a window closing cannot cancel this wake.
        if (opensWindow)
            recordWaiting.signal();

        if (opensWindow || notSentInWindow)
            leadingWake->triggerAsyncUpdate();
    }

    ThrottledValueTreeSynchroniser::Key ThrottledValueTreeSynchroniser::makeKey (const juce::ValueTree& tree, const juce::Identifier& property) const
    {
        return { rootFirst (pathIndex.getPath (tree)), property.toString() };
    }

    void ThrottledValueTreeSynchroniser::discardPending()
    {
        const juce::ScopedLock sl (lock);
        pending.clear();
    }

    int ThrottledValueTreeSynchroniser::getNumPending() const
    {
        const juce::ScopedLock sl (lock);
        return (int) pending.size();
    }

    void ThrottledValueTreeSynchroniser::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
    {
        ++changesHeard;
        auto key = makeKey (tree, property);

        if (! tree.hasProperty (property))
        {
            if (mode == propertyChangesOnly)
            {
                const juce::ScopedLock sl (lock);
                // Removals are not sent in this mode, but a value queued earlier must not go out
                // for a property that no longer exists.
                pending.erase (key);
                return;
            }

            juce::MemoryOutputStream body;
            body.writeString (property.toString());
            addPending (std::move (key), { ChangeType::propertyRemoved, body.getMemoryBlock() });
            return;
        }

        juce::MemoryOutputStream body (reservedRecordBytes);
        // The value is written out now, on the thread that changed it, so the flush thread handles
        // only bytes and does not read the tree.
        writePropertyBody (body, property, tree[property]);
        addPending (std::move (key), { ChangeType::propertyChanged, body.getMemoryBlock() });
    }

    void ThrottledValueTreeSynchroniser::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
    {
        ++changesHeard;
        const auto index = parent.indexOf (child);

        if (mode == propertyChangesOnly)
        {
            // With a child inserted at 2, queued index 2 becomes 3 and index 1 stays.
            remapPending (parent, [index] (int i) { return i >= index ? i + 1 : i; });
            return;
        }

        juce::MemoryOutputStream record (reservedRecordBytes);
        writeChildAdded (record, pathIndex.getPath (parent), index, child);
        sendWithPending (record);
    }

    void ThrottledValueTreeSynchroniser::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int oldIndex)
    {
        ++changesHeard;

        if (mode == propertyChangesOnly)
        {
            // With child 1 removed, records at or below it are dropped (-1) and index 2 becomes 1.
            remapPending (parent, [oldIndex] (int i) { return i == oldIndex ? -1 : (i > oldIndex ? i - 1 : i); });
            return;
        }

        juce::MemoryOutputStream record (reservedRecordBytes);
        writeChildRemoved (record, pathIndex.getPath (parent), oldIndex);
        sendWithPending (record);
    }

    void ThrottledValueTreeSynchroniser::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
    {
        ++changesHeard;

        if (mode == propertyChangesOnly)
        {
            // Moving child 1 to 3 turns 1, 2, 3 into 3, 1, 2; moving 3 to 1 turns them into 2, 3,
            // 1.
            remapPending (parent, [oldIndex, newIndex] (int i)
            {
                if (i == oldIndex)                                  return newIndex;
                if (oldIndex < newIndex && i > oldIndex && i <= newIndex) return i - 1;
                if (newIndex < oldIndex && i >= newIndex && i < oldIndex) return i + 1;
                return i;
            });
            return;
        }

        juce::MemoryOutputStream record (reservedRecordBytes);
        writeChildMoved (record, pathIndex.getPath (parent), oldIndex, newIndex);
        sendWithPending (record);
    }

    // Corrects the child index that queued paths hold just below the parent. With parent {0} and
    // an insertion at 1, {0, 1, 4} becomes {0, 2, 4}, while {0} and {1, 1} stay as they are. A new
    // map is built because keys in a map cannot be edited; the callers' functions keep distinct
    // surviving indices distinct, so no two records collide.
    void ThrottledValueTreeSynchroniser::remapPending (const juce::ValueTree& parent, const std::function<int (int)>& newIndexOf)
    {
        const auto parentPath = rootFirst (pathIndex.getPath (parent));
        const auto level = parentPath.size();

        const juce::ScopedLock sl (lock);

        if (pending.empty())
            return;

        std::map<Key, PendingRecord> remapped;

        for (auto& [key, record] : pending)
        {
            auto path = key.first;
            const bool below = path.size() > level && std::equal (parentPath.begin(), parentPath.end(), path.begin());

            if (below)
            {
                path[level] = newIndexOf (path[level]);

                if (path[level] < 0)
                    continue; // its node left the tree
            }

            remapped.emplace (Key { std::move (path), key.second }, std::move (record));
        }

        pending = std::move (remapped);
    }

    void ThrottledValueTreeSynchroniser::writeRecord (juce::MemoryOutputStream& stream, const Key& key, const PendingRecord& record)
    {
        // Records carry the path nearest step first, so the key is turned round again.
        std::vector<juce::int32> nearestFirst (key.first.rbegin(), key.first.rend());
        writeChangeHeader (stream, record.type, nearestFirst);
        stream << record.body;
    }

    // The caller holds the lock. Records leave in key order, not in the order of the changes, with
    // one record per key.
    void ThrottledValueTreeSynchroniser::takePending (juce::MemoryOutputStream& stream)
    {
        for (const auto& [key, record] : pending)
            writeRecord (stream, key, record);

        pending.clear();
    }

    // Queued paths were taken before this structural change, so their records must go first. If a
    // value waits for child 2 and child 0 is then removed, sending the removal first would put the
    // value on the wrong node.
    void ThrottledValueTreeSynchroniser::sendWithPending (const juce::MemoryOutputStream& record)
    {
        const juce::ScopedLock sl (lock);

        if (pending.empty())
        {
            stateChanged (record.getData(), record.getDataSize());
            return;
        }

        juce::MemoryOutputStream block (reservedRecordBytes + record.getDataSize());
        takePending (block);
        block.write (record.getData(), record.getDataSize());
        stateChanged (block.getData(), block.getDataSize());
    }

    void ThrottledValueTreeSynchroniser::flush()
    {
        const juce::ScopedLock sl (lock);

        if (pending.empty())
            return;

        juce::MemoryOutputStream block (reservedRecordBytes);
        takePending (block);
        stateChanged (block.getData(), block.getDataSize());
    }

    // Sends the queue and returns true if a window must now be waited out; an empty queue closes
    // the window and returns false. As this happens under the lock, a new record is either seen
    // here or finds the window closed and wakes the thread itself.
    bool ThrottledValueTreeSynchroniser::flushAndKeepWindow()
    {
        const juce::ScopedLock sl (lock);

        if (pending.empty())
        {
            // A wake left over from this window would send the next change before the rest of its call.
            windowOpen = false;
            sentInWindow.clear();
            recordWaiting.reset();
            leadingReady.reset();
            leadingWake->cancelPendingUpdate();
            return false;
        }

        // The next window holds back what goes out now, and only that; a window that follows a window
        // sends nothing inside it, so that a stream of changes makes one block a window.
        sentInsideWindow = windowOpen;
        windowOpen = true;
        sentInWindow.clear();

        for (const auto& entry : pending)
            sentInWindow.insert (entry.first);

        juce::MemoryOutputStream block (reservedRecordBytes);
        takePending (block);
        stateChanged (block.getData(), block.getDataSize());
        return true;
    }

    // Sends, once per window, the records whose keys are not in its first block. If A opened the
    // window, a change to B goes out early, while another change to A, or a later one to B, waits
    // for the end.
    void ThrottledValueTreeSynchroniser::sendNotYetSent()
    {
        const juce::ScopedLock sl (lock);

        if (! windowOpen || sentInsideWindow)
            return;

        juce::MemoryOutputStream block (reservedRecordBytes);

        for (auto it = pending.begin(); it != pending.end();)
        {
            if (sentInWindow.count (it->first) != 0)
            {
                ++it;
                continue;
            }

            writeRecord (block, it->first, it->second);
            // Noted before the erase, which destroys the key.
            sentInWindow.insert (it->first);
            it = pending.erase (it);
        }

        if (block.getDataSize() == 0)
            return;

        sentInsideWindow = true;
        stateChanged (block.getData(), block.getDataSize());
    }

    void ThrottledValueTreeSynchroniser::stateChanged (const void* data, std::size_t numBytes)
    {
        // May run on the timer's thread, where nothing would catch it.
        try
        {
            // The queued records have already been taken out by now, so a block whose send throws
            // is logged and not tried again.
            send (data, numBytes);
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog ("Tree changes not sent: " + juce::String (e.what()));
        }
    }
}

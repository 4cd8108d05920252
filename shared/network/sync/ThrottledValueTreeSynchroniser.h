#pragma once

#include "shared/network/sync/ValueTreeChangeRecords.h"
#include "shared/network/sync/ValueTreePathIndex.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace shared
{
    /** Watches a tree and turns its changes into change records (ValueTreeChangeRecords.h) for a
        mirror elsewhere.

        Property changes go out from the synchroniser's flush thread, which sleeps while nothing
        waits. A change made while no window is open goes out as soon as the message thread has
        finished the call that made it (so changes made together go together; at the latest after
        flushIntervalMs if that call runs longer) and opens a window of flushIntervalMs; changes made
        during a window are collected, so that only the latest value of each property of each node
        goes out, and are sent when it ends. That flush opens the next window only if it sent
        something: each property goes out at most once per window. One exception: in the window
        that a change made with no window open opened, changes of other properties go out together
        as soon as the call that made the first of them has finished (once; that window carries at
        most two blocks), so that a change that causes another elsewhere does not keep the windows
        open against the next change of its own, while a stream of changes still makes one block a
        window. Changes
        of structure (mode allChanges only) are sent at once on the calling thread, preceded in the
        same block by the property records still waiting: a record's path is the child indices at
        the time of the change, so the records must arrive in the order of the changes.

        A record's path is found through a ValueTreePathIndex, so its cost does not grow with the
        number of the node's siblings.

        In mode propertyChangesOnly (a client's mirror) changes of structure are not sent: they come
        from the tree's owner. The paths of waiting property records are then moved along with the
        structure (a record of a node that left the tree is dropped), so they still name their node
        when they are sent.

        A removed property goes out as a property-removed record in mode allChanges, so that a
        mirror does not keep it; in mode propertyChangesOnly it only cancels a waiting change of it.

        The tree, and every change of it, belongs to the message thread. send is called on the
        message thread (changes of structure) or on the flush thread (property flushes), never on
        both at once: both hold the synchroniser's lock while they send. Lock order: this lock, then
        whatever send takes.
    */
    class ThrottledValueTreeSynchroniser : public juce::ValueTree::Listener
    {
    public:
        using SendFunction = std::function<void (const void* data, std::size_t numBytes)>;

        enum Mode : juce::int32
        {
            allChanges = 0,
            propertyChangesOnly = 1
        };

        static constexpr int flushIntervalMs = 50;

        /** Starts listening to the tree. send must not be empty. */
        ThrottledValueTreeSynchroniser (const juce::ValueTree& tree, SendFunction send, Mode mode);

        /** Stops the flush thread (waiting for a flush that is running) and stops listening; records
            still waiting are discarded.
        */
        ~ThrottledValueTreeSynchroniser() override;

        /** Sends the waiting property records now, on the calling thread. */
        void flush();

        const juce::ValueTree& getRoot() const noexcept   { return root; }
        Mode getMode() const noexcept                     { return mode; }

        /** Forgets the property records waiting, e.g. those of a tree just loaded from its owner. */
        void discardPending();

        /** The number of property records waiting. */
        int getNumPending() const;

        /** Counts every change of the tree heard so far: a copy of the tree made when it was n is
            current for as long as it stays n.
        */
        juce::uint64 getNumChangesHeard() const noexcept   { return changesHeard; }

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int oldIndex) override;
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
        void valueTreeParentChanged (juce::ValueTree&) override {}
        void valueTreeRedirected (juce::ValueTree&) override {}

    private:
        /** Root level first, then the property: one waiting record per node and property. */
        using Key = std::pair<std::vector<juce::int32>, juce::String>;

        struct PendingRecord
        {
            ChangeType type;
            juce::MemoryBlock body;
        };

        class FlushThread;
        class LeadingWake;

        /** Keeps the record, replacing a waiting one of the same node and property; the first record
            to wait while no window is open wakes the flush thread.
        */
        void addPending (Key key, PendingRecord record);

        /** The flush thread's flush: sends the waiting records and keeps a window open while it
            sends something. Returns whether it sent.
        */
        bool flushAndKeepWindow();

        /** Sends the waiting records of properties that have not gone out in the open window. */
        void sendNotYetSent();

        static void writeRecord (juce::MemoryOutputStream& stream, const Key& key, const PendingRecord& record);

        /** Appends the waiting records to the stream and forgets them. Caller holds the lock. */
        void takePending (juce::MemoryOutputStream& stream);

        /** Sends the waiting records followed by one more record, in one block, at once. */
        void sendWithPending (const juce::MemoryOutputStream& record);

        /** Moves the waiting records' paths along with a change of structure below parent:
            newIndexOf gives a child's new index from its old one, or -1 when it left the tree.
        */
        void remapPending (const juce::ValueTree& parent, const std::function<int (int)>& newIndexOf);

        Key makeKey (const juce::ValueTree& tree, const juce::Identifier& property) const;

        void stateChanged (const void* data, std::size_t numBytes);

        juce::ValueTree root;
        ValueTreePathIndex pathIndex;
        SendFunction send;
        juce::CriticalSection lock;
        std::map<Key, PendingRecord> pending;
        const Mode mode;
        juce::WaitableEvent recordWaiting;
        juce::WaitableEvent leadingReady;
        bool windowOpen = false; // guarded by lock
        std::set<Key> sentInWindow;         // what went out in the open window; guarded by lock
        bool sentInsideWindow = false;      // whether the window has sent anything since it opened; guarded by lock
        std::atomic<juce::uint64> changesHeard { 0 };
        std::unique_ptr<FlushThread> flushThread;
        std::unique_ptr<LeadingWake> leadingWake;

        JUCE_DECLARE_NON_COPYABLE (ThrottledValueTreeSynchroniser)
    };
}

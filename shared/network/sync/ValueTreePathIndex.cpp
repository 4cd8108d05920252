/*
 * Mirrors a value tree as a tree of entries, one per node, each listening to its node and holding
 * that node's index in its parent. A structural change patches the children of the changed node's
 * entry and renumbers the siblings it shifted, or rebuilds that branch when the entries no longer
 * fit the tree. The entry that handled a change is left in lastAnnounced, and getPath climbs from
 * it through the parent pointers, so just the node that changed last is found that way.
 */
#include "shared/network/sync/ValueTreePathIndex.h"

#include "shared/network/sync/ValueTreeChangeRecords.h"

namespace shared
{
    /** One node of the tree, its index in its parent and its children's entries, in order. */
    struct ValueTreePathIndex::Entry : public juce::ValueTree::Listener
    {
        Entry (ValueTreePathIndex& o, const juce::ValueTree& t, Entry* p, int i)
            : owner (o), tree (t), parent (p), index (i)
        {
            tree.addListener (this);
            // Each child's entry builds its own children in the same way, so constructing one
            // entry covers the whole branch below it.
            rebuildChildren();
        }

        ~Entry() override
        {
            tree.removeListener (this);

            // lastAnnounced is a plain pointer, so an entry that goes must clear it, or getPath
            // would read a destroyed entry.
            if (owner.lastAnnounced == this)
                owner.lastAnnounced = nullptr;
        }

        void rebuildChildren()
        {
            children.clear();
            children.reserve ((size_t) tree.getNumChildren());

            for (int i = 0; i < tree.getNumChildren(); ++i)
                children.push_back (std::make_unique<Entry> (owner, tree.getChild (i), this, i));
        }

        void renumberFrom (size_t first)
        {
            for (auto i = first; i < children.size(); ++i)
                children[i]->index = (int) i;
        }

        bool childrenMatchInNumber (int difference) const
        {
            // Tells whether exactly one change separates entries and tree: 3 entries and 4
            // children match a difference of 1.
            return (int) children.size() + difference == tree.getNumChildren();
        }

        void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override
        {
            // A value tree also passes on changes from further down, so the ancestors' entries are
            // called too and must not claim the change.
            if (changed == tree)
                owner.lastAnnounced = this;
        }

        void valueTreeChildAdded (juce::ValueTree& changedParent, juce::ValueTree& child) override
        {
            if (changedParent != tree)
                return;

            const auto last = (int) children.size();

            if (childrenMatchInNumber (1) && tree.getChild (last) == child)
            {
                children.push_back (std::make_unique<Entry> (owner, child, this, last));
            }
            else if (const auto at = tree.indexOf (child); childrenMatchInNumber (1) && at >= 0)
            {
                children.insert (children.begin() + at, std::make_unique<Entry> (owner, child, this, at));
                renumberFrom ((size_t) at);
            }
            else
            {
                rebuildChildren(); // changed again from inside another listener: start afresh
            }

            owner.lastAnnounced = this;
        }

        void valueTreeChildRemoved (juce::ValueTree& changedParent, juce::ValueTree& child, int oldIndex) override
        {
            if (changedParent != tree)
                return;

            if (childrenMatchInNumber (-1) && juce::isPositiveAndBelow (oldIndex, (int) children.size())
                 && children[(size_t) oldIndex]->tree == child)
            {
                children.erase (children.begin() + oldIndex);
                renumberFrom ((size_t) oldIndex);
            }
            else
            {
                rebuildChildren();
            }

            owner.lastAnnounced = this;
        }

        void valueTreeChildOrderChanged (juce::ValueTree& changedParent, int oldIndex, int newIndex) override
        {
            if (changedParent != tree)
                return;

            const auto size = (int) children.size();

            if (childrenMatchInNumber (0) && juce::isPositiveAndBelow (oldIndex, size) && juce::isPositiveAndBelow (newIndex, size)
                 && children[(size_t) oldIndex]->tree == tree.getChild (newIndex))
            {
                auto moved = std::move (children[(size_t) oldIndex]);
                children.erase (children.begin() + oldIndex);
                // newIndex is the place after the move, so the old place is closed first: moving 0
                // to 2 in A B C D gives B C A D, renumbered from 0.
                children.insert (children.begin() + newIndex, std::move (moved));
                renumberFrom ((size_t) juce::jmin (oldIndex, newIndex));
            }
            else
            {
                rebuildChildren();
            }

            owner.lastAnnounced = this;
        }

        void valueTreeParentChanged (juce::ValueTree&) override {}
        void valueTreeRedirected (juce::ValueTree&) override {}

        ValueTreePathIndex& owner;
        juce::ValueTree tree;
        Entry* parent;
        int index;
        // Held by pointer so that an entry keeps its address when the vector shifts: its
        // children's parent, the listener registration and lastAnnounced all rely on it.
        std::vector<std::unique_ptr<Entry>> children;
    };

    ValueTreePathIndex::ValueTreePathIndex (const juce::ValueTree& r)
        : root (r),
          rootEntry (std::make_unique<Entry> (*this, r, nullptr, 0))
    {
    }

    ValueTreePathIndex::~ValueTreePathIndex()
    {
        // Members are destroyed in reverse order, so lastAnnounced would go before the entries
        // whose destructors still use it.
        rootEntry.reset();
    }

    std::vector<juce::int32> ValueTreePathIndex::getPath (const juce::ValueTree& tree) const
    {
        if (lastAnnounced == nullptr || lastAnnounced->tree != tree)
            return getValueTreePath (tree, root);

        std::vector<juce::int32> path;

        // The root's entry adds nothing: child 0 of the root's child 2 gives 0, 2.
        for (auto* entry = lastAnnounced; entry->parent != nullptr; entry = entry->parent)
            path.push_back (entry->index);

        return path;
    }
}

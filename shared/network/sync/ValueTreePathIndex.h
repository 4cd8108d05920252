#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace shared
{
    /** Knows every node's index in its parent, so that the path of a node that has just changed is
        found in as many steps as the tree is deep, however many siblings it has.

        It listens to every node below the root. JUCE tells a node's own listeners of a change before
        those of its parents, so by the time a listener on the root asks for the path of the node that
        changed, the index has already seen that node (and, for a change of structure, renumbered the
        siblings after the place of the change). Any other node is searched the plain way.

        Message thread only, like the tree.
    */
    class ValueTreePathIndex
    {
    public:
        explicit ValueTreePathIndex (const juce::ValueTree& root);
        ~ValueTreePathIndex();

        /** The child indices from tree up to root, nearest level first, as getValueTreePath gives them. */
        std::vector<juce::int32> getPath (const juce::ValueTree& tree) const;

    private:
        struct Entry;

        juce::ValueTree root;
        std::unique_ptr<Entry> rootEntry;
        Entry* lastAnnounced = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ValueTreePathIndex)
    };
}

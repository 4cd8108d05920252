/*
 * Checks that ValueTreePathIndex gives the same paths as getValueTreePath while the tree is being
 * changed. PathRecorder listens to the root and compares the two inside each notification, so a
 * path that is out of date only for a moment is caught as well. The tests change the structure and
 * then touch every node, which makes the recorder check the whole tree.
 */
#include "shared/network/sync/ValueTreeChangeRecords.h"
#include "shared/network/sync/ValueTreePathIndex.h"

#include <gtest/gtest.h>

using shared::ValueTreePathIndex;

namespace
{
    juce::ValueTree makeTree (int devices, int params)
    {
        juce::ValueTree root ("Node"), list ("Devices");

        for (int d = 0; d < devices; ++d)
        {
            juce::ValueTree device ("Device");

            for (int p = 0; p < params; ++p)
                device.appendChild (juce::ValueTree ("param").setProperty ("name", p, nullptr), nullptr);

            list.appendChild (device, nullptr);
        }

        root.appendChild (list, nullptr);
        return root;
    }

    /** Asks the index for the path of every node the moment it changes, as the synchroniser does. */
    struct PathRecorder : juce::ValueTree::Listener
    {
        // Registers on its own handle to the root, and the destructor unregisters from that same
        // handle. The index is held by reference and must outlive the recorder.
        PathRecorder (juce::ValueTree r, ValueTreePathIndex& i) : root (r), index (i) { root.addListener (this); }
        ~PathRecorder() override { root.removeListener (this); }

        void check (const juce::ValueTree& tree)
        {
            ++checked;
            EXPECT_EQ (index.getPath (tree), shared::getValueTreePath (tree, root)) << tree.getType().toString();
        }

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override     { check (tree); }
        // An added child already has a path, so parent and child are both checked. A removed child
        // is no longer below the root, which leaves only the parent.
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override         { check (parent); check (child); }
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override        { check (parent); }
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override                { check (parent); }

        juce::ValueTree root;
        ValueTreePathIndex& index;
        int checked = 0;
    };

    // Each pass needs a new value, because JUCE sends no notification for an equal one and the
    // node would go unchecked.
    void touchEveryNode (juce::ValueTree tree, int value)
    {
        tree.setProperty ("touched", value, nullptr);

        for (auto child : tree)
            touchEveryNode (child, value);
    }
}

TEST (ValueTreePathIndex, GivesEveryChangedNodesPathThroughAddsRemovesAndMoves)
{
    auto root = makeTree (3, 20);
    ValueTreePathIndex index (root);
    PathRecorder recorder (root, index);
    auto devices = root.getChild (0);

    touchEveryNode (root, 1);

    devices.getChild (1).addChild (juce::ValueTree ("param"), 0, nullptr);     // at the front
    devices.getChild (1).addChild (juce::ValueTree ("param"), 7, nullptr);     // in the middle
    devices.getChild (2).appendChild (makeTree (1, 4), nullptr);               // a whole subtree
    devices.getChild (0).removeChild (3, nullptr);
    devices.getChild (0).removeChild (devices.getChild (0).getNumChildren() - 1, nullptr);
    devices.getChild (1).moveChild (0, 15, nullptr);
    devices.getChild (1).moveChild (19, 2, nullptr);
    // The order becomes 2, 0, 1, so the device removed next is the one that was first.
    devices.moveChild (2, 0, nullptr);
    auto removed = devices.getChild (1);
    devices.removeChild (removed, nullptr);

    touchEveryNode (root, 2);
    removed.setProperty ("touched", 3, nullptr); // no longer below the root: heard by nobody here

    // Guards against a recorder that heard too little. The first pass checks 65 nodes, the
    // structural changes add 12 checks and the last pass covers the 53 nodes left, 130 in all.
    EXPECT_GT (recorder.checked, 2 * 60);
}

TEST (ValueTreePathIndex, StaysRightWhenAnotherListenerChangesTheStructureInsideANotification)
{
    auto root = makeTree (1, 10);
    auto device = root.getChild (0).getChild (0);

    // Heard before the index (it listens first), and adds a second child in answer to the first.
    struct Reacting : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
        {
            if (child.hasType ("first"))
                parent.addChild (juce::ValueTree ("second"), 0, nullptr);
        }
    } reacting;

    device.addListener (&reacting);
    ValueTreePathIndex index (root);
    PathRecorder recorder (root, index);

    // JUCE tells the device's listeners before the root's, so "second" goes in at 0 while "first"
    // is still being announced. The root's listeners hear of "second" first, and by the time they
    // hear of "first" it has moved from 5 to 6.
    device.addChild (juce::ValueTree ("first"), 5, nullptr);
    touchEveryNode (root, 1);
    device.removeListener (&reacting);

    EXPECT_EQ (device.getNumChildren(), 12);
    EXPECT_GT (recorder.checked, 12);
}

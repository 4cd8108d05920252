#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Tells its owner when a watched subtree leaves the tree it hung in (it, a parent of it or the whole device
    removed), and when anything else below that tree's root is removed, so that a panel can drop what it
    built for a device that is gone.

        watcher.watch (outputs, [this] { clear(); }, [this] (const juce::ValueTree&) { dropSectionsOfGoneOutputs(); });

    Message thread only.
*/
class TreeDepartureWatcher : private juce::ValueTree::Listener
{
public:
    using Callback = std::function<void()>;

    /** Called with the tree that lost a child. */
    using RemovalCallback = std::function<void (const juce::ValueTree& parent)>;

    TreeDepartureWatcher() = default;
    ~TreeDepartureWatcher() override;

    /** Watches the subtree, replacing what was watched before; an invalid tree watches nothing. onGone is
        called once when the subtree leaves (and watching then stops); onRemoval after any other removal.
    */
    void watch (const juce::ValueTree& subtree, Callback onGone, RemovalCallback onRemoval = {});

    /** Stops watching without calling back. */
    void stop();

    bool isWatching() const   { return subtree.isValid(); }

private:
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void check (const juce::ValueTree& parentThatLostAChild);

    juce::ValueTree subtree, root;
    Callback onGone;
    RemovalCallback onRemoval;

    JUCE_DECLARE_NON_COPYABLE (TreeDepartureWatcher)
};

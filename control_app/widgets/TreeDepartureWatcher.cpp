#include "control_app/widgets/TreeDepartureWatcher.h"

TreeDepartureWatcher::~TreeDepartureWatcher()
{
    stop();
}

void TreeDepartureWatcher::watch (const juce::ValueTree& tree, Callback gone, RemovalCallback removal)
{
    stop();

    if (! tree.isValid())
        return;

    // Removals anywhere below the root reach its listeners, so one listener sees the subtree or any parent
    // of it leave; the root itself leaving a parent is reported to it directly.
    subtree = tree;
    root = tree.getRoot();
    onGone = std::move (gone);
    onRemoval = std::move (removal);
    root.addListener (this);
}

void TreeDepartureWatcher::stop()
{
    if (root.isValid())
        root.removeListener (this);

    subtree = {};
    root = {};
    onGone = {};
    onRemoval = {};
}

void TreeDepartureWatcher::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    check (parent);
}

void TreeDepartureWatcher::valueTreeParentChanged (juce::ValueTree&)
{
    check ({});
}

void TreeDepartureWatcher::check (const juce::ValueTree& parentThatLostAChild)
{
    // A root that is given a parent has not left.
    if (subtree == root || subtree.isAChildOf (root))
    {
        if (onRemoval != nullptr && parentThatLostAChild.isValid())
            onRemoval (parentThatLostAChild);

        return;
    }

    // The callback may watch something else or destroy the owner: nothing of this object is used after it.
    auto gone = std::move (onGone);
    stop();

    if (gone != nullptr)
        gone();
}

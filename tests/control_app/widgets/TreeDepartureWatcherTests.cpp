/*
 * Checks a watcher that tells when a subtree leaves its tree, either by itself or along with a
 * parent, and that reports other removals by naming the parent they happened under. A departure
 * ends the watch, as does stop(). The tests build a small tree, watch "Outputs" and remove nodes
 * at different levels.
 */
#include "control_app/widgets/TreeDepartureWatcher.h"

#include <gtest/gtest.h>

namespace
{
    /** Device > State > Outputs > Output x2, and a "VMs" beside "State". */
    struct Device
    {
        juce::ValueTree device { "Device" }, state { "State" }, outputs { "Outputs" }, vms { "VMs" };

        Device()
        {
            device.appendChild (state, nullptr);
            device.appendChild (vms, nullptr);
            state.appendChild (outputs, nullptr);
            outputs.appendChild (juce::ValueTree ("Output"), nullptr);
            outputs.appendChild (juce::ValueTree ("Output"), nullptr);
            vms.appendChild (juce::ValueTree ("vm"), nullptr);
        }
    };

    // Both callbacks capture this object, so it must stay where it is while the watch runs.
    struct Watched
    {
        TreeDepartureWatcher watcher;
        int gone = 0;
        juce::StringArray removedFrom;

        void watch (const juce::ValueTree& tree)
        {
            watcher.watch (tree, [this] { ++gone; }, [this] (const juce::ValueTree& parent) { removedFrom.add (parent.getType().toString()); });
        }
    };
}

TEST (TreeDepartureWatcher, ReportsTheSubtreeGoneOnceWhetherItOrAParentOfItLeaves)
{
    for (const juce::String leaving : { "Outputs", "State" })
    {
        SCOPED_TRACE (leaving.toStdString());
        Device d;
        Watched w;
        w.watch (d.outputs);

        (leaving == "Outputs" ? d.state : d.device).removeChild (leaving == "Outputs" ? d.outputs : d.state, nullptr);

        EXPECT_EQ (w.gone, 1);
        EXPECT_FALSE (w.watcher.isWatching());

        // Removing two children would add "Outputs" to the list if the watch were still on. The
        // empty list also shows that the departure itself was not reported as an ordinary removal.
        d.outputs.removeAllChildren (nullptr); // no longer watched
        EXPECT_EQ (w.gone, 1);
        EXPECT_TRUE (w.removedFrom.isEmpty());
    }
}

TEST (TreeDepartureWatcher, NamesTheParentOfOtherRemovalsAndIgnoresTheRootGainingAParent)
{
    Device d;
    Watched w;
    w.watch (d.outputs);

    d.outputs.removeChild (0, nullptr);
    // "VMs" lies outside the watched subtree, yet its removal is reported: the watch covers the
    // whole tree, not just the part below "Outputs".
    d.vms.removeChild (0, nullptr);
    EXPECT_EQ (w.removedFrom, juce::StringArray ({ "Outputs", "VMs" }));

    juce::ValueTree node ("Node");
    // The root's parent changes here while "Outputs" stays in its place, so a changed parent alone
    // must not be taken for a departure.
    node.appendChild (d.device, nullptr);
    EXPECT_EQ (w.gone, 0);
    EXPECT_TRUE (w.watcher.isWatching());
}

TEST (TreeDepartureWatcher, AnInvalidTreeOrAStopWatchesNothing)
{
    Device d;
    Watched w;
    w.watch ({});
    EXPECT_FALSE (w.watcher.isWatching());

    // The earlier call with an invalid tree must not prevent a later watch, and after stop() the
    // same removal that counts elsewhere has to go unnoticed.
    w.watch (d.outputs);
    w.watcher.stop();
    d.state.removeChild (d.outputs, nullptr);
    EXPECT_EQ (w.gone, 0);
}

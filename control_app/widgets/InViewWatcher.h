#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Tells a component's owner when the component may have come into view or gone out of it: the component
    or one of its parents shown, hidden, moved or given another parent. Unlike isShowing() it needs no
    window on the desktop, so that headless components follow it too.

        InViewWatcher watcher { *this, [this] { polling (InViewWatcher::isInView (*this)); } };

    Message thread only.
*/
class InViewWatcher : private juce::ComponentListener
{
public:
    InViewWatcher (juce::Component& watched, std::function<void()> onViewMayHaveChanged);
    ~InViewWatcher() override;

    /** Visible up to its top-level component and inside that one's bounds. */
    static bool isInView (const juce::Component& component);

private:
    juce::Component& component;
    std::function<void()> onChange;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;

    void watchComponentAndParents();
    void forget();

    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    JUCE_DECLARE_NON_COPYABLE (InViewWatcher)
};

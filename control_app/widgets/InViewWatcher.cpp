/*
 * Listens to a component and its whole chain of parents, and calls back on each event that might
 * affect visibility, without checking whether it did. The owner asks isInView for the answer, also
 * once at the start, since construction doesn't call back.
 */
#include "control_app/widgets/InViewWatcher.h"

InViewWatcher::InViewWatcher (juce::Component& watchedComponent, std::function<void()> onViewMayHaveChanged)
    : component (watchedComponent),
      onChange (std::move (onViewMayHaveChanged))
{
    watchComponentAndParents();
}

InViewWatcher::~InViewWatcher()
{
    forget();
}

bool InViewWatcher::isInView (const juce::Component& c)
{
    const juce::Component* top = &c;

    for (auto* p = top; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;

        top = p;
    }

    // A component without a parent only has to be visible. Otherwise its bounds, converted to the
    // top-level component's coordinates, must overlap that one's.
    return top == &c || top->getLocalBounds().intersects (top->getLocalArea (&c, c.getLocalBounds()));
}

void InViewWatcher::watchComponentAndParents()
{
    forget();

    for (auto* p = &component; p != nullptr; p = p->getParentComponent())
    {
        p->addComponentListener (this);
        watched.emplace_back (p);
    }
}

void InViewWatcher::forget()
{
    // Safe pointers, because a parent may have been deleted since it was added.
    for (auto& p : watched)
        if (auto* c = p.getComponent())
            c->removeComponentListener (this);

    watched.clear();
}

void InViewWatcher::componentMovedOrResized (juce::Component&, bool, bool)
{
    // A parent moved, or the top-level one made smaller, can take the component out of view.
    onChange();
}

void InViewWatcher::componentVisibilityChanged (juce::Component&)
{
    onChange();
}

void InViewWatcher::componentParentHierarchyChanged (juce::Component&)
{
    // The old chain no longer holds, so listeners move to the new parents before the owner is
    // told.
    watchComponentAndParents();
    onChange();
}

/*
 * Stacks panels so that one shows its content and the others only their headers, and moves between
 * these states with or without animation. A click on a header leads to expandPanel, which records
 * the new index, sets the slides going and then tells the subclass through panelExpanded. resized
 * is the authority on the resting layout: it stops running slides and places everything at its
 * final bounds, and the unanimated path relies on it for that.
 */
#include "control_app/panels/mixer/MasterConcertinaPanel.h"

MasterConcertinaPanel::MasterConcertinaPanel() = default;

MasterConcertinaPanel::~MasterConcertinaPanel()
{
    animator.cancelAllAnimations (false);

    for (auto& panel : panels)
        panel.header->removeMouseListener (this);
}

void MasterConcertinaPanel::addPanel (std::unique_ptr<juce::Component> content, std::unique_ptr<juce::Component> header)
{
    // Content and header both start visible; it is expandPanel without animation that first leaves
    // one of the two showing in each panel.
    addAndMakeVisible (*content);
    addAndMakeVisible (*header);
    // With false, clicks on components nested inside the header are not reported here, so controls
    // in a header can be used without expanding its panel.
    header->addMouseListener (this, false);
    panels.push_back ({ std::move (content), std::move (header) });
}

void MasterConcertinaPanel::clearPanels()
{
    animator.cancelAllAnimations (false);
    expandedIndex = -1;
    removeAllChildren();

    for (auto& panel : panels)
        panel.header->removeMouseListener (this);

    panels.clear();
}

juce::Component* MasterConcertinaPanel::getPanelContent (int index) const
{
    return juce::isPositiveAndBelow (index, getNumPanels()) ? panels[(size_t) index].content.get() : nullptr;
}

juce::Component* MasterConcertinaPanel::getPanelHeader (int index) const
{
    return juce::isPositiveAndBelow (index, getNumPanels()) ? panels[(size_t) index].header.get() : nullptr;
}

int MasterConcertinaPanel::getPanelsHeight() const
{
    int height = 0;

    for (int i = 0; i < getNumPanels(); ++i)
        height += i == expandedIndex ? panels[(size_t) i].content->getHeight() : panels[(size_t) i].header->getHeight();

    return height;
}

int MasterConcertinaPanel::getCollapsedHeight() const
{
    // A single panel is only ever shown expanded, so it needs no share of the rest.
    if (getNumPanels() < 2)
        return headerHeight;

    // The space beside the expanded panel is shared by the others. With a header height of 190, an
    // expanded height of 540 and four panels, a height of 900 gives (900 - 540) / 3 = 120 each; a
    // height of 500 would give a negative share and is held at 0.
    return juce::jlimit (0, headerHeight, (getHeight() - expandedHeight) / (getNumPanels() - 1));
}

void MasterConcertinaPanel::slide (juce::Component& component, juce::Rectangle<int> to, float alpha)
{
    // Zero start and end speeds make the slide ease in and out, and the component itself is moved,
    // not a proxy image.
    animator.animateComponent (&component, to, alpha, animationMs, false, 0.0, 0.0);
}

void MasterConcertinaPanel::expandPanel (int index, bool animate)
{
    if (index == expandedIndex || index < 0)
        return;

    expandedIndex = index;
    const auto h = getCollapsedHeight();

    for (int i = 0; i < getNumPanels(); ++i)
    {
        auto& content = *panels[(size_t) i].content;
        auto& header = *panels[(size_t) i].header;
        const auto s = i * h;
        // Panels below the expanded one give up one collapsed height and move down by the expanded
        // height. With h = 120, an expanded height of 540 and index 1, four panels start at 0,
        // 120, 660 and 780.
        const auto y = i <= index ? s : s - h + expandedHeight;

        if (! animate)
        {
            header.setVisible (i != index);
            content.setVisible (i == index);
        }
        else if (content.isVisible() && i != index)
        {
            // The closing panel's header takes over the content's bounds before the swap, so it
            // shrinks from where the content was instead of jumping.
            header.setBounds (content.getBounds());
            content.setVisible (false);
            header.setVisible (true);
            slide (header, { 0, y, getWidth(), h }, 1.0f);
        }
        else if (! content.isVisible() && i == index)
        {
            content.setBounds (header.getBounds());
            header.setVisible (false);
            // The opening content starts transparent in its header's place, then grows and fades
            // in together.
            content.setAlpha (0.0f);
            content.setVisible (true);
            slide (content, { 0, y, getWidth(), expandedHeight }, 1.0f);
        }
        else
        {
            slide (header, { 0, y, getWidth(), h }, 1.0f);
        }
    }

    if (! animate)
        resized();

    // Reached while the slides may still be running, so an override must not count on final
    // bounds.
    panelExpanded (index);
}

void MasterConcertinaPanel::mouseUp (const juce::MouseEvent& event)
{
    // Releasing the mouse after a drag is not a click and must not expand anything.
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    for (int i = 0; i < getNumPanels(); ++i)
    {
        if (event.originalComponent == panels[(size_t) i].header.get())
        {
            expandPanel (i, true);
            return;
        }
    }
}

void MasterConcertinaPanel::resized()
{
    animator.cancelAllAnimations (false);

    auto area = getLocalBounds();
    const auto h = getCollapsedHeight();

    for (int i = 0; i < getNumPanels(); ++i)
    {
        if (i == expandedIndex)
        {
            // A fade cut short must not leave the content see-through.
            panels[(size_t) i].content->setAlpha (1.0f);
            // Each panel takes no more than what is left, so in a low window the last ones shrink
            // to nothing instead of running past the bottom.
            panels[(size_t) i].content->setBounds (area.removeFromTop (juce::jmin (expandedHeight, area.getHeight())));
        }
        else
            panels[(size_t) i].header->setBounds (area.removeFromTop (juce::jmin (h, area.getHeight())));
    }
}

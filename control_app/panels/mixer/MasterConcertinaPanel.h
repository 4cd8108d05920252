#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** A column of panels of which one at a time is expanded: the expanded one shows its content, the others
    only their headers. A click on a collapsed panel's header expands it, animated; the panels share the
    height left by the expanded content, each header at most the header height.

        panel.addPanel (std::make_unique<Content>(), std::make_unique<Header>());
        panel.expandPanel (0, false);

    Message thread only.
*/
class MasterConcertinaPanel : public juce::Component
{
public:
    MasterConcertinaPanel();
    ~MasterConcertinaPanel() override;

    /** Adds the panel's two faces; clicks on the header itself (not on its children) expand it. */
    void addPanel (std::unique_ptr<juce::Component> content, std::unique_ptr<juce::Component> header);

    /** Removes and deletes every panel; nothing is expanded then. */
    void clearPanels();

    /** Expands that panel and collapses the one expanded before; the same index or a negative one does
        nothing. Ends in panelExpanded.
    */
    void expandPanel (int index, bool animate);

    int getNumPanels() const noexcept                      { return (int) panels.size(); }
    juce::Component* getPanelContent (int index) const;
    juce::Component* getPanelHeader (int index) const;
    int getExpandedIndex() const noexcept                  { return expandedIndex; }

    /** The height the panels take: the expanded content's and every other header's. */
    int getPanelsHeight() const;

    /** The height of a collapsed panel at the current size. */
    int getCollapsedHeight() const;

    /** Stored for the next layout; nothing moves now. */
    void setHeaderHeight (int height) noexcept             { headerHeight = height; }
    void setExpandedHeight (int height) noexcept           { expandedHeight = height; }

    juce::ComponentAnimator& getAnimator() noexcept        { return animator; }

    /** After every expansion, with the new index. */
    virtual void panelExpanded (int index) = 0;

    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;

    static constexpr int animationMs = 400;

private:
    struct Panel
    {
        std::unique_ptr<juce::Component> content, header;
    };

    void slide (juce::Component& component, juce::Rectangle<int> to, float alpha);

    int expandedIndex = -1;
    std::vector<Panel> panels;
    juce::ComponentAnimator animator;
    int headerHeight = 20, expandedHeight = 40;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterConcertinaPanel)
};

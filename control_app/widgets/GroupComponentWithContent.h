#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A group that hosts one component of its own, filling it. The group's frame and text are not drawn:
    panels use it to give a block of controls a name without a border.
*/
class GroupComponentWithContent : public juce::GroupComponent
{
public:
    explicit GroupComponentWithContent (const juce::String& name);
    ~GroupComponentWithContent() override;

    /** Takes the content, deleting an earlier one, and shows it. */
    void setContent (std::unique_ptr<juce::Component> newContent);

    juce::Component* getContent() const noexcept   { return content.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
};

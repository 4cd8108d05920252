/*
 * Owns a single content component and keeps it at the group's full size, while painting nothing
 * itself.
 */
#include "control_app/widgets/GroupComponentWithContent.h"

GroupComponentWithContent::GroupComponentWithContent (const juce::String& name)
    : juce::GroupComponent (name, juce::String())
{
}

GroupComponentWithContent::~GroupComponentWithContent() = default;

void GroupComponentWithContent::setContent (std::unique_ptr<juce::Component> newContent)
{
    // Detached while still alive, as the assignment below deletes it. Passing null just empties
    // the group.
    if (content != nullptr)
        removeChildComponent (content.get());

    content = std::move (newContent);

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        // Adding a child doesn't change the group's size, so the layout is run by hand.
        resized();
    }
}

void GroupComponentWithContent::paint (juce::Graphics&)
{
}

void GroupComponentWithContent::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

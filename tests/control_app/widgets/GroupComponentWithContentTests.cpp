/*
 * Checks that a group gives its content component its own full local area, owns that content and
 * paints nothing itself. The tests resize the group, swap or remove the content, and render a
 * snapshot, so layout, ownership and drawing are covered separately.
 */
#include "control_app/widgets/GroupComponentWithContent.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST (GroupComponentWithContent, ItsContentFillsIt)
{
    struct Case { juce::Rectangle<int> group, content; };

    const Case cases[] {
        { { 0, 0, 200, 100 },   { 0, 0, 200, 100 } },
        { { 10, 20, 50, 30 },   { 0, 0, 50, 30 } },
        { { 300, 5, 1, 400 },   { 0, 0, 1, 400 } },
        { { 7, 7, 0, 0 },       { 0, 0, 0, 0 } },
    };

    GroupComponentWithContent group ("Inputs");
    // The raw pointer stays usable because the group keeps the content alive for the whole test.
    auto* content = new juce::Component();
    group.setContent (std::unique_ptr<juce::Component> (content));

    for (const auto& c : cases)
    {
        // The group's position must not leak into the content: a group at (10, 20) still places
        // its content at (0, 0).
        group.setBounds (c.group);
        EXPECT_EQ (content->getBounds(), c.content) << c.group.toString();
    }
}

TEST (GroupComponentWithContent, NewContentReplacesTheOldAndIsShownAtOnce)
{
    GroupComponentWithContent group ("Inputs");
    group.setBounds (0, 0, 120, 80);

    // A SafePointer turns null when its component is deleted, which lets the test see that
    // replacing the content destroys the old one.
    juce::Component::SafePointer<juce::Component> first (new juce::Component());
    group.setContent (std::unique_ptr<juce::Component> (first.getComponent()));
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getParentComponent(), &group);
    // Content set after the group was laid out fills it without waiting for the next resize.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 0, 120, 80));

    group.setContent (std::make_unique<juce::Component>());
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (group.getNumChildComponents(), 1);
    EXPECT_EQ (group.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 120, 80));

    group.setContent (nullptr);
    EXPECT_EQ (group.getNumChildComponents(), 0);
}

TEST (GroupComponentWithContent, DrawsNoFrameAndNoText)
{
    GroupComponentWithContent group ("Inputs");
    group.setText ("INPUTS");
    group.setBounds (0, 0, 60, 40);
    // The title set above would leave pixels with non-zero alpha if it were drawn.
    const auto image = group.createComponentSnapshot (group.getLocalBounds(), false);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

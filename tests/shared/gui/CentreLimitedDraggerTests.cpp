/*
 * Feeds a dragger mouse events made by hand and checks where the centre of the dragged component
 * lands. The events are placed on the parent, in its coordinates, so the expected centres can be
 * read straight off the movement. Each drag is a start event with the pointer at the press
 * position, followed by one or more drag events that still carry that same press position. A table
 * of cases covers single drags with and without limits, and separate tests cover a run of
 * movements and a null component.
 */
#include "shared/gui/CentreLimitedDragger.h"

#include <gtest/gtest.h>

#include <optional>

using shared::ui::CentreLimitedDragger;

namespace
{
    /** A mouse event on the parent at `position` (parent coordinates), pressed at `downAt`, as the framework
        delivers it to a handle that the mouse went down on. */
    juce::MouseEvent mouseOn (juce::Component& parent, juce::Point<float> position, juce::Point<float> downAt)
    {
        const auto now = juce::Time::getCurrentTime();
        // The press position goes into each event beside the current one, so a drag can be
        // measured from where it began. A start event passes the same point for both.
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &parent, &parent, now, downAt, now, 1, true };
    }

    // One row of the table: the pointer goes down at the handle's centre plus
    // `grabOffsetFromCentre` and moves by `movement`. An empty `limits` leaves the centre free to
    // go anywhere, even to negative coordinates.
    struct DragCase
    {
        const char* what;
        juce::Point<float> grabOffsetFromCentre;
        juce::Point<float> movement;
        std::optional<juce::Rectangle<int>> limits;
        juce::Point<int> expectedCentre;
    };

    class Handle : public testing::TestWithParam<DragCase>
    {
    protected:
        // An even size of 36 around (100, 100) gives bounds from 82 to 118 and a centre on whole
        // pixels, from which the expected centres of the table are counted.
        Handle()
        {
            area.setBounds (0, 0, 400, 200);
            area.addAndMakeVisible (handle);
            handle.setSize (36, 36);
            handle.setCentrePosition (100, 100);
        }

        juce::Component area, handle;
        CentreLimitedDragger dragger;
    };
}

TEST_P (Handle, MovesItsCentreByThePointersMovementWithinTheLimits)
{
    const auto& c = GetParam();
    const auto down = handle.getBounds().getCentre().toFloat() + c.grabOffsetFromCentre;

    dragger.startDraggingComponent (&handle, mouseOn (area, down, down));
    dragger.dragComponent (&handle, mouseOn (area, down + c.movement, down), c.limits);

    EXPECT_EQ (handle.getBounds().getCentre(), c.expectedCentre) << c.what;
}

// The limits bind the centre, not the handle's bounds. Grabbed at (103, 100) and dragged to (113,
// 100), the centre goes to 110, not 113, as the grab offset of 3 stays. At the right edge it may
// reach 400 itself, with half the handle outside the area.
INSTANTIATE_TEST_SUITE_P (CentreLimitedDragger, Handle, testing::Values (
    DragCase { "grabbed 3 px right of its centre, dragged 10 px right", { 3.0f, 0.0f }, { 10.0f, 0.0f },
               juce::Rectangle<int> (0, 0, 400, 200), { 110, 100 } },
    DragCase { "dragged far beyond the right edge: on the edge, not one pixel inside", { 3.0f, 0.0f }, { 1000.0f, 0.0f },
               juce::Rectangle<int> (0, 0, 400, 200), { 400, 100 } },
    DragCase { "dragged far beyond the top left corner", { -5.0f, 7.0f }, { -900.0f, -900.0f },
               juce::Rectangle<int> (10, 20, 300, 100), { 10, 20 } },
    DragCase { "without limits it follows the pointer anywhere", { 3.0f, -4.0f }, { -600.0f, 750.0f },
               std::nullopt, { -500, 850 } }));

TEST (CentreLimitedDragger, KeepsTheGrabOffsetOverSeveralMovements)
{
    juce::Component area, handle;
    area.setBounds (0, 0, 400, 200);
    area.addAndMakeVisible (handle);
    handle.setBounds (82, 82, 36, 36);   // centre (100, 100)

    CentreLimitedDragger dragger;
    const juce::Point<float> down { 103.0f, 95.0f };
    dragger.startDraggingComponent (&handle, mouseOn (area, down, down));

    // Each step counts from the press, not from the step before: the last puts the pointer at
    // (153, 75) and the centre at (150, 80). The handle has already moved by then, so adding the
    // steps up, or measuring the grab offset anew, would miss it.
    for (const auto step : { juce::Point<float> { 5.0f, 0.0f }, { 20.0f, 10.0f }, { 50.0f, -20.0f } })
    {
        dragger.dragComponent (&handle, mouseOn (area, down + step, down), std::nullopt);
        EXPECT_EQ (handle.getBounds().getCentre(), (juce::Point<float> { 100.0f, 100.0f } + step).toInt());
    }
}

TEST (CentreLimitedDragger, DoesNothingWithoutAComponent)
{
    juce::Component area;
    CentreLimitedDragger dragger;
    const juce::Point<float> down { 10.0f, 10.0f };

    dragger.startDraggingComponent (nullptr, mouseOn (area, down, down));
    dragger.dragComponent (nullptr, mouseOn (area, down, down), juce::Rectangle<int> (0, 0, 1, 1));

    // The press at (10, 10) leaves no trace when there is no component: the stored point is still
    // the origin.
    EXPECT_EQ (dragger.getMouseDownWithinTarget(), juce::Point<int>());
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace shared::ui
{
    /** Drags a component so that its centre follows the pointer, keeping the offset at which it was
        grabbed, and keeps that centre inside an area (edges included) when one is given.

            void mouseDown (const juce::MouseEvent& e) override   { dragger.startDraggingComponent (this, e); }
            void mouseDrag (const juce::MouseEvent& e) override   { dragger.dragComponent (this, e, dragArea); }

        Unlike juce::ComponentDragger it limits the centre rather than the bounds, so a handle may hang
        half outside its area while the point it marks stays on it. Message thread only.
    */
    class CentreLimitedDragger
    {
    public:
        /** Remembers where the mouse went down within the component; a null component does nothing. */
        void startDraggingComponent (juce::Component* component, const juce::MouseEvent& event);

        /** Moves the component's centre by the pointer's movement since the grab, clamped into the limits. */
        void dragComponent (juce::Component* component, const juce::MouseEvent& event,
                            std::optional<juce::Rectangle<int>> limits);

        juce::Point<int> getMouseDownWithinTarget() const noexcept   { return mouseDownWithinTarget; }

    private:
        juce::Point<int> mouseDownWithinTarget;
    };
}

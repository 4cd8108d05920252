/*
 * Moves a component by its centre while the mouse drags it. The press stores a grab offset, and
 * each drag adds the pointer's distance from that offset to the current centre, so a press must
 * come first.
 */
#include "shared/gui/CentreLimitedDragger.h"

#include <cmath>

namespace shared::ui
{
    void CentreLimitedDragger::startDraggingComponent (juce::Component* component, const juce::MouseEvent& event)
    {
        if (component != nullptr)
            mouseDownWithinTarget = event.getEventRelativeTo (component).getMouseDownPosition();
    }

    void CentreLimitedDragger::dragComponent (juce::Component* component, const juce::MouseEvent& event,
                                              std::optional<juce::Rectangle<int>> limits)
    {
        if (component == nullptr)
            return;

        const auto bounds = component->getBounds();
        // Halves round down as in setCentrePosition, so odd sizes don't creep: x 10 and width 25
        // give centre 22, which goes back to x 10.
        const juce::Point<int> centre { bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2 };

        juce::Point<int> pointer;

        if (component->isOnDesktop())
        {
            // A window of its own moves under the pointer, so the event's relative position lags behind it.
            const auto local = component->getLocalPoint (nullptr, event.source.getScreenPosition());
            pointer = { (int) std::nearbyint (local.x), (int) std::nearbyint (local.y) };
        }
        else
        {
            pointer = event.getEventRelativeTo (component).getPosition();
        }

        // Grabbed at 4 with the pointer now at 9, a centre of 50 moves to 55; the pointer is then
        // back at 4 within the component.
        auto newCentre = centre + pointer - mouseDownWithinTarget;

        if (limits.has_value())
            newCentre = { juce::jlimit (limits->getX(), limits->getRight(), newCentre.x),
                          juce::jlimit (limits->getY(), limits->getBottom(), newCentre.y) };

        component->setCentrePosition (newCentre);
    }
}

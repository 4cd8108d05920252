#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The program's tooltips, there only while the pointer moves over one of its windows.

    JUCE's tooltip window asks the display where the pointer is about eight times a second, and makes the
    desktop ask ten times a second, for as long as it exists, each a round trip to the X server, though
    nothing moves. So it exists from a pointer move over a watched window until the pointer has rested
    long enough for a tip to show and be read; a window at rest runs no timer for it.

        juce::SharedResourcePointer<OnDemandTooltips> tooltips;
        tooltips->watch (window);       // and unwatch (window) before the window goes

    Message thread only.
*/
class OnDemandTooltips : private juce::MouseListener,
                         private juce::Timer
{
public:
    /** How long the pointer rests on a component before its tip shows. */
    static constexpr int delayMs = 700;

    /** How long after the pointer's last move the tooltip window (and any tip it shows) goes. */
    static constexpr int restingMs = 6000;

    OnDemandTooltips() = default;
    ~OnDemandTooltips() override;

    /** Hears the pointer moving over the window and everything in it. */
    void watch (juce::Component& window);
    void unwatch (juce::Component& window);

    /** Whether the tooltip window exists, i.e. the pointer moved over a watched window lately. */
    bool isActive() const noexcept       { return tooltips != nullptr; }

    /** The pointer has rested: the tooltip window goes. Called by the timer, and by tests. */
    void timerCallback() override;

private:
    void mouseEnter (const juce::MouseEvent&) override  { pointerMoved(); }
    void mouseMove (const juce::MouseEvent&) override   { pointerMoved(); }
    void mouseDrag (const juce::MouseEvent&) override   { pointerMoved(); }

    void pointerMoved();

    std::unique_ptr<juce::TooltipWindow> tooltips;

    JUCE_DECLARE_NON_COPYABLE (OnDemandTooltips)
};

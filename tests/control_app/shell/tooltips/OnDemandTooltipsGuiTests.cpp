#include "control_app/shell/OnDemandTooltips.h"
#include "control_app/shell/ResizableWindow.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct TipButton : juce::TextButton
    {
        TipButton() : juce::TextButton ("tip") { setTooltip ("A tip"); }
    };
}

TEST (OnDemandTooltips, AWindowAtRestHasNoTooltipWindowAPointerMoveBringsOneAndRestingTakesItAway)
{
    juce::SharedResourcePointer<OnDemandTooltips> tooltips;
    UI::ResizableWindow window ("tooltips", juce::Colours::black, 0, 200, 100, juce::ValueTree ("W"), [] {});
    TipButton button;
    button.setSize (200, 100);
    window.setContentNonOwned (&button, true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return window.isShowing() && button.isShowing(); }));

    // Nothing asks the display where the pointer is while it has not moved over the window.
    tavra::test::pumpMessagesFor (200);
    EXPECT_FALSE (tooltips->isActive());

    // The pointer onto the button, and the move as the display reports it to the window.
    juce::Desktop::setMousePosition (button.getScreenBounds().getCentre());
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto centre = peer->globalToLocal (button.getScreenBounds().getCentre().toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, {}, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return tooltips->isActive(); }, 10000)) << "a move over the window brings tooltips";

    // The tip itself shows once the pointer has rested on the button.
    ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (juce::Desktop::getInstance().getComponent (i)); tip != nullptr && tip->isVisible())
                return true;

        return false;
    }, 10000)) << "the button's tip shows";

    tooltips->timerCallback();   // the pointer has rested
    EXPECT_FALSE (tooltips->isActive());
    window.clearContentComponent();
}

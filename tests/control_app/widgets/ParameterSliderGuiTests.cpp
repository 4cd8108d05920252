/*
 * Puts a real ParameterSlider window on the desktop and feeds mouse events into its peer, so that
 * press, move and release take the route they take in the running program. Writes to the
 * parameter's tree node with a null undo manager stand for reports from the device, and the tests
 * compare the node with the value the slider shows. A slider that is held, or was just released,
 * keeps its value and takes over the latest report later, so the tests pump the message loop until
 * that has happened.
 */
#include "control_app/widgets/ParameterSlider.h"

#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

namespace ids = shared::treeIds;

namespace
{
    /** A slider on the desktop, moved by mouse events as the window system delivers them. */
    class ParameterSliderOnScreen : public testing::Test
    {
    protected:
        // The node gets its value before the slider is bound and outside the undo history, so -30
        // is what the slider first shows and what undoing the first edit comes back to.
        ParameterSliderOnScreen()
        {
            dim = shared::tree::findParameter (tavra::test::widgets::outputChannel (fixture, "MASTER"), "DimAtten");
            dim.setProperty (ids::value, -30.0, nullptr);

            slider.setParameter (dim, fixture.service, &undoManager);
            slider.setBounds (0, 0, 400, 80);
            slider.addToDesktop (0);
            slider.setVisible (true);
        }

        // The position is relative to the peer; the slider is itself the desktop window, so its
        // own layout coordinates fit. A failed ASSERT here leaves just this helper, and the
        // calling test runs on.
        void mouse (juce::Point<float> position, juce::ModifierKeys modifiers)
        {
            ASSERT_NE (slider.getPeer(), nullptr);
            slider.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                juce::Time::currentTimeMillis());
        }

        // Members are destroyed in reverse order, so the slider goes before the undo manager, the
        // node and the service it was given.
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        juce::ValueTree dim;
        juce::UndoManager undoManager;
        ParameterSlider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxBelow };

        const juce::ModifierKeys pressed { juce::ModifierKeys::leftButtonModifier };
        const juce::ModifierKeys released {};
    };
}

TEST_F (ParameterSliderOnScreen, ReportsDuringADragAndForAQuarterSecondAfterItDoNotMoveTheThumb)
{
    const auto track = slider.getLookAndFeel().getSliderLayout (slider).sliderBounds.toFloat();

    mouse (track.getCentre(), pressed);
    mouse (track.getCentre().translated (60.0f, 0.0f), pressed);
    const auto dragged = slider.getValue();
    EXPECT_NE (dragged, -30.0);
    EXPECT_DOUBLE_EQ ((double) dim[ids::value], dragged);

    dim.setProperty (ids::value, -35.0, nullptr);   // the device's read-back while the button is down
    EXPECT_EQ (slider.getValue(), dragged);

    // Released where the drag ended, so that the release itself does not move the value.
    mouse (track.getCentre().translated (60.0f, 0.0f), released);
    EXPECT_TRUE (slider.isTimerRunning());

    dim.setProperty (ids::value, -36.0, nullptr);
    EXPECT_EQ (slider.getValue(), dragged);

    // The later of the two held reports, -36 and not -35, is shown once the timer has fired.
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return slider.getValue() == -36.0; }));

    // The whole drag was one step.
    ASSERT_TRUE (undoManager.undo());
    // The reports -35 and -36 went past the undo manager, so undoing the drag restores the value
    // from before the press.
    EXPECT_DOUBLE_EQ ((double) dim[ids::value], -30.0);
}

TEST_F (ParameterSliderOnScreen, AltClickOnTheSliderOrItsTextBoxResetsToTheDefault)
{
    const auto layout = slider.getLookAndFeel().getSliderLayout (slider);

    for (const auto& place : { layout.sliderBounds.toFloat().getCentre(), layout.textBoxBounds.toFloat().getCentre() })
    {
        dim.setProperty (ids::value, -30.0, nullptr);
        // The second pass finds the node at -10 from the first, so it waits until the slider has
        // taken the starting value again.
        ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return slider.getValue() == -30.0; }));

        // Mouse events take the keys from what the window system last reported.
        const juce::ScopedValueSetter<juce::ModifierKeys> altHeld (juce::ModifierKeys::currentModifiers, juce::ModifierKeys::altModifier);
        mouse (place, pressed.withFlags (juce::ModifierKeys::altModifier));
        mouse (place, released.withFlags (juce::ModifierKeys::altModifier));
        EXPECT_DOUBLE_EQ ((double) dim[ids::value], -10.0) << place.toString();

        // Ends the hold-off by hand, so that the -30 of the next pass need not wait for the timer.
        slider.timerCallback();
    }
}

TEST (ParameterSliderHeldOnScreen, AReportWhileTheMouseIsHeldStillOnTheKnobOrItsValueBoxWaitsUntilTheRelease)
{
    // The program's look-and-feel passes a press on the value box on to the knob; the framework's does not.
    shared::ui::TeskDarkLookAndFeel programLookAndFeel;
    juce::LookAndFeel_V4 frameworkLookAndFeel;

    for (auto* lookAndFeel : { static_cast<juce::LookAndFeel*> (&programLookAndFeel), static_cast<juce::LookAndFeel*> (&frameworkLookAndFeel) })
    {
        const tavra::test::ScopedDefaultLookAndFeel drawnBy (*lookAndFeel);
        const auto scheme = lookAndFeel == &programLookAndFeel ? "the program's look-and-feel" : "the framework's look-and-feel";

        auto fixture = tavra::test::loadFixtureDevice();
        auto trim = shared::tree::findParameter (tavra::test::widgets::outputChannel (fixture, "L"), "Trim");
        ParameterSlider knob;
        knob.setParameter (trim, fixture.service, nullptr);
        knob.setBounds (0, 0, 120, 120);
        knob.addToDesktop (0);
        knob.setVisible (true);
        ASSERT_NE (knob.getPeer(), nullptr);

        const auto box = knob.getLookAndFeel().getSliderLayout (knob).textBoxBounds.toFloat();
        const struct { const char* place; juce::Point<float> position; } table[] {
            { "the knob above its value box", box.getCentre().withY (box.getY() - 12.0f) },
            { "its value box", box.getCentre() },
        };

        for (const auto& [place, position] : table)
        {
            trim.setProperty (ids::value, 1.0, nullptr);
            ASSERT_TRUE (tavra::test::pumpMessagesUntil ([&] { return knob.getValue() == 1.0; })) << place << ", " << scheme;

            const auto mouse = [&] (juce::ModifierKeys modifiers)
            {
                knob.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                  juce::Time::currentTimeMillis());
            };

            // Held without moving: the knob is taken, so what the device reports is only remembered.
            mouse (juce::ModifierKeys::leftButtonModifier);
            trim.setProperty (ids::value, -4.0, nullptr);
            // Gives a delayed update the chance to arrive, so that an unchanged value means held
            // back and not merely still on its way.
            tavra::test::pumpPostedMessages();
            EXPECT_EQ (knob.getValue(), 1.0) << place << ", " << scheme;

            mouse ({});
            // Nothing writes the node after the release, so -4 can come only from the report kept
            // during the press.
            EXPECT_TRUE (tavra::test::pumpMessagesUntil ([&] { return knob.getValue() == -4.0; })) << place << ", " << scheme;
        }
    }
}

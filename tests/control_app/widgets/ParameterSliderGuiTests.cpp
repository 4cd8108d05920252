#include "control_app/widgets/ParameterSlider.h"

#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace ids = shared::treeIds;

namespace
{
    /** A slider on the desktop, moved by mouse events as the window system delivers them. */
    class ParameterSliderOnScreen : public testing::Test
    {
    protected:
        ParameterSliderOnScreen()
        {
            dim = shared::tree::findParameter (tavra::test::widgets::outputChannel (fixture, "MASTER"), "DimAtten");
            dim.setProperty (ids::value, -30.0, nullptr);

            slider.setParameter (dim, fixture.service, &undoManager);
            slider.setBounds (0, 0, 400, 80);
            slider.addToDesktop (0);
            slider.setVisible (true);
        }

        void mouse (juce::Point<float> position, juce::ModifierKeys modifiers)
        {
            ASSERT_NE (slider.getPeer(), nullptr);
            slider.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                                juce::Time::currentTimeMillis());
        }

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

    mouse (track.getCentre().translated (60.0f, 0.0f), released);
    EXPECT_TRUE (slider.isTimerRunning());

    dim.setProperty (ids::value, -36.0, nullptr);
    EXPECT_EQ (slider.getValue(), dragged);

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return slider.getValue() == -36.0; }));

    // The whole drag was one step.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ ((double) dim[ids::value], -30.0);
}

TEST_F (ParameterSliderOnScreen, AltClickOnTheSliderOrItsTextBoxResetsToTheDefault)
{
    const auto layout = slider.getLookAndFeel().getSliderLayout (slider);

    for (const auto& place : { layout.sliderBounds.toFloat().getCentre(), layout.textBoxBounds.toFloat().getCentre() })
    {
        dim.setProperty (ids::value, -30.0, nullptr);
        ASSERT_TRUE (tavra::test::pumpMessagesUntil ([this] { return slider.getValue() == -30.0; }));

        // Mouse events take the keys from what the window system last reported.
        const juce::ScopedValueSetter<juce::ModifierKeys> altHeld (juce::ModifierKeys::currentModifiers, juce::ModifierKeys::altModifier);
        mouse (place, pressed.withFlags (juce::ModifierKeys::altModifier));
        mouse (place, released.withFlags (juce::ModifierKeys::altModifier));
        EXPECT_DOUBLE_EQ ((double) dim[ids::value], -10.0) << place.toString();

        slider.timerCallback();
    }
}

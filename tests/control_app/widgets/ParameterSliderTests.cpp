/*
 * Checks how a ParameterSlider and the tree node of its parameter keep each other up to date,
 * mostly by calling the slider's own callbacks instead of going through a window. An edit goes
 * from the slider through the limits of the value model into the node; a change of the node goes
 * back to the slider at once, unless a drag, the hold-off after it or an unanswered edit delays
 * it. Tests set the node directly, with a null undo manager, to play the device or server. The
 * rest covers undo steps, range captions, value texts, unusual ranges and accessibility.
 */
#include "control_app/widgets/ParameterSlider.h"

#include "control_app/widgets/HeadphoneTaper.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"
#include "tests/support/models/ValueModelTrees.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ids = shared::treeIds;
using shared::ui::ComponentProperties;
using tavra::test::widgets::outputChannel;

namespace
{
    double valueOf (const juce::ValueTree& parameter)
    {
        return (double) parameter[ids::value];
    }

    juce::String caption (const juce::Component& slider, const char* property)
    {
        return ComponentProperties::get<juce::String> (slider, property, "<none>");
    }

    // Builds a mouse-up for handing straight to the click handler, so no window is needed. The
    // tests vary just the modifiers; position, pressure and times are neutral, with one click and
    // no dragging.
    juce::MouseEvent mouseUpOn (juce::Component& component, juce::ModifierKeys modifiers)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, modifiers, 0.0f,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &component, &component, now, {}, now, 1, false };
    }

    /** One range parameter of its own, for ranges the device does not have. */
    struct RangeParameter
    {
        // A void interval is left out of the model altogether, which is a different case from an
        // interval with a value. A void default is still passed on as void. The parameter is put
        // under its output node so that code looking at the parent finds one.
        RangeParameter (double min, double max, juce::var interval, const juce::String& unit, juce::var defaultValue = 0.0)
        {
            using tavra::test::makeRangeVm;
            service->addValueModel (interval.isVoid()
                                        ? makeRangeVm ({ { "min", min }, { "max", max }, { "defaultValue", defaultValue }, { "displayUnit", unit } }, 7)
                                        : makeRangeVm ({ { "min", min }, { "max", max }, { "defaultValue", defaultValue }, { "interval", interval },
                                                         { "displayUnit", unit } }, 7));
            output.appendChild (parameter, nullptr);
        }

        shared::ValueModelServicePtr service = std::make_shared<shared::ValueModelService>();
        juce::ValueTree output { ids::Channel };
        // The key has to equal the 7 given to makeRangeVm above, as it links the node to its value
        // model.
        juce::ValueTree parameter { ids::param, { { ids::name, "P" }, { ids::key, 7 } } };
    };

    class ParameterSliderOnTrim : public testing::Test
    {
    protected:
        // The value is set before the binding and without undo, so the tests start from 3.5 with
        // no edit of this node in the history.
        ParameterSliderOnTrim()
        {
            trim.setProperty (ids::value, 3.5, nullptr);
            slider.setParameter (trim, fixture.service, &undoManager);
        }

        // The order matters: the node is looked up in the fixture, so it comes after it, and the
        // slider comes last so that it is destroyed before what it was bound to.
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        juce::ValueTree trim = shared::tree::findParameter (outputChannel (fixture, "L"), "Trim");
        juce::UndoManager undoManager;
        ParameterSlider slider;
    };
}

TEST_F (ParameterSliderOnTrim, ShowsTheValueAtOnceAndFollowsTheNode)
{
    ASSERT_TRUE (trim.isValid());
    EXPECT_EQ (slider.getValue(), 3.5);
    EXPECT_EQ (slider.getMinimum(), -12.0);
    EXPECT_EQ (slider.getMaximum(), 12.0);
    EXPECT_NEAR (slider.getInterval(), 0.1, 1.0e-12);

    trim.setProperty (ids::value, -6.2, nullptr);
    EXPECT_NEAR (slider.getValue(), -6.2, 1.0e-9);
}

TEST_F (ParameterSliderOnTrim, WritesUserEditsConstrainedByTheValueModel)
{
    slider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (valueOf (trim), 4.0);

    // Values beyond the range end at its limits, and those inside go to the nearest step of 0.1:
    // 3.04 becomes 3.0 and -7.46 becomes -7.5.
    const struct { double written, stored; } table[] { { 99.0, 12.0 }, { -99.0, -12.0 }, { 3.04, 3.0 }, { -7.46, -7.5 } };

    for (const auto& row : table)
    {
        slider.setParameterValue (row.written);
        EXPECT_NEAR (valueOf (trim), row.stored, 1.0e-9) << "written " << row.written;
        EXPECT_NEAR (slider.getValue(), row.stored, 1.0e-9) << "written " << row.written;
    }

    // Not a number is ignored, so the result of the last table row stays in the node.
    slider.setParameterValue (std::nan (""));
    EXPECT_NEAR (valueOf (trim), -7.5, 1.0e-9);
}

// Runs the hold-off without waiting: the timer's state and interval are checked, then its callback
// is called by hand. The edit during the drag still reaches the node at once; only the way back is
// held.
TEST_F (ParameterSliderOnTrim, HoldsOffNodeReportsForAQuarterSecondAfterADrag)
{
    tavra::test::LogCapture log;

    slider.onDragStart();
    slider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (valueOf (trim), 4.0);

    slider.onDragEnd();
    EXPECT_TRUE (log.contains ("onDragEnd startTimer()"));
    EXPECT_TRUE (slider.isTimerRunning());
    EXPECT_EQ (slider.getTimerInterval(), 250);

    trim.setProperty (ids::value, 2.0, nullptr);   // the device's read-back
    // A second report replaces the first, so the callback shows 1.0 and the slider does not pass
    // through 2.0.
    trim.setProperty (ids::value, 1.0, nullptr);
    EXPECT_EQ (slider.getValue(), 4.0);

    slider.timerCallback();
    EXPECT_FALSE (slider.isTimerRunning());
    EXPECT_EQ (slider.getValue(), 1.0);

    trim.setProperty (ids::value, -1.0, nullptr);
    EXPECT_EQ (slider.getValue(), -1.0);
}

// The drag changes no value and still starts the hold-off. This time the real timer has to fire,
// which needs the message loop.
TEST_F (ParameterSliderOnTrim, ShowsTheLastReportWhenTheHoldOffTimerFires)
{
    slider.onDragStart();
    slider.onDragEnd();
    trim.setProperty (ids::value, 1.5, nullptr);
    EXPECT_EQ (slider.getValue(), 3.5);

    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return slider.getValue() == 1.5; }));
    EXPECT_FALSE (slider.isTimerRunning());
}

// A timer left running from the drag before could otherwise fire in the middle of the new one.
TEST_F (ParameterSliderOnTrim, ANewDragStopsAPendingHoldOff)
{
    slider.onDragEnd();
    ASSERT_TRUE (slider.isTimerRunning());

    slider.onDragStart();
    EXPECT_FALSE (slider.isTimerRunning());
}

TEST_F (ParameterSliderOnTrim, StepsOfTheWheelOrKeysAreNotSetBackByTheServersAnswersToEarlierSteps)
{
    // Stepped faster than the server answers (as the wheel and held keys step: from the slider's own
    // value): each answer is of a step or two before, and the mirror applies it to the node.
    std::vector<double> written;

    for (int step = 0; step < 5; ++step)
    {
        // Starting at 3.5, the steps write 4.5, 5.5, 6.5, 7.5 and 8.5. Were the slider to follow
        // the answer 4.5 that comes after the second step, the third would write 5.5 again instead
        // of 6.5 and the count would fall behind.
        slider.setValue (slider.getValue() + 1.0, juce::sendNotificationSync);
        written.push_back (valueOf (trim));

        // The first step gets no answer yet, so from the second on the node is set back to the
        // value of one step earlier; the loop ends with the node at 7.5 and the slider at 8.5.
        if (step >= 1)
            trim.setProperty (ids::value, written[(size_t) step - 1], nullptr);
    }

    EXPECT_DOUBLE_EQ (written.back(), 8.5);
    EXPECT_DOUBLE_EQ (slider.getValue(), 8.5);

    // The answer to the last step comes; from then on the slider follows the node at once again, also
    // to a value it wrote before.
    trim.setProperty (ids::value, 8.5, nullptr);
    EXPECT_DOUBLE_EQ (slider.getValue(), 8.5);
    // 6.5 was written by the third step. With the last edit answered it no longer counts as a late
    // answer, so it is shown without delay.
    trim.setProperty (ids::value, 6.5, nullptr);
    EXPECT_DOUBLE_EQ (slider.getValue(), 6.5);
}

TEST_F (ParameterSliderOnTrim, AValueFromElsewhereWhileItsEditsAreAnsweredIsShown)
{
    slider.setValue (4.0, juce::sendNotificationSync);
    slider.setValue (5.0, juce::sendNotificationSync);

    // A value the slider never wrote is somebody else's: shown at once.
    trim.setProperty (ids::value, -3.0, nullptr);
    EXPECT_DOUBLE_EQ (slider.getValue(), -3.0);

    // One it wrote earlier, set from elsewhere, is shown once the server's answers are due.
    slider.setValue (-2.0, juce::sendNotificationSync);
    slider.setValue (-1.0, juce::sendNotificationSync);
    // Looks just like the late answer to the first of the two edits, so the slider stays at -1
    // until the wait runs out and then takes what the node holds.
    trim.setProperty (ids::value, -2.0, nullptr);
    EXPECT_DOUBLE_EQ (slider.getValue(), -1.0);
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return slider.getValue() == -2.0; }));
}

TEST_F (ParameterSliderOnTrim, ADragIsOneUndoStep)
{
    // Empties the history, so that canUndo() at the end speaks of the two drags alone.
    undoManager.clearUndoHistory();

    for (const auto& drag : { std::vector { 4.0, 5.0, 6.5 }, std::vector { 7.0, 8.0 } })
    {
        // The start of a drag opens a new transaction, and the edits up to the next start fall
        // into it: 3.5 to 6.5 is the first step and 6.5 to 8 the second, however many values lie
        // between.
        slider.onDragStart();

        for (const auto step : drag)
            slider.setValue (step, juce::sendNotificationSync);

        slider.onDragEnd();
    }

    EXPECT_DOUBLE_EQ (valueOf (trim), 8.0);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ (valueOf (trim), 6.5) << "the second drag is a step of its own";

    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ (valueOf (trim), 3.5);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST (ParameterSlider, AltClickResetsToTheDefaultAsOneUndoStep)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto dim = shared::tree::findParameter (outputChannel (fixture, "MASTER"), "DimAtten");
    dim.setProperty (ids::value, -25.0, nullptr);

    juce::UndoManager undoManager;
    ParameterSlider slider;
    slider.setParameter (dim, fixture.service, &undoManager);
    ASSERT_NE (slider.getClickHandler(), nullptr);

    // Mouse down starts the drag (and its transaction); the reset comes with the mouse-up.
    slider.onDragStart();
    // Without Alt the release leaves the value alone.
    slider.getClickHandler()->mouseUp (mouseUpOn (slider, {}));
    EXPECT_DOUBLE_EQ (valueOf (dim), -25.0);

    // The reset comes before onDragEnd(), inside the transaction the press opened, so a single
    // undo brings -25 back.
    slider.getClickHandler()->mouseUp (mouseUpOn (slider, juce::ModifierKeys::altModifier));
    slider.onDragEnd();
    EXPECT_DOUBLE_EQ (valueOf (dim), -10.0);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ (valueOf (dim), -25.0);
}

TEST (ParameterSlider, AltClickDoesNothingWithoutADefault)
{
    RangeParameter parameter (0.0, 10.0, 1.0, "", juce::var());
    parameter.parameter.setProperty (ids::value, 4, nullptr);

    ParameterSlider slider;
    slider.setParameter (parameter.parameter, parameter.service, nullptr);
    // A model without a default still gives the slider a click handler, but the handler has
    // nothing to reset to and leaves the 4 in place.
    slider.getClickHandler()->mouseUp (mouseUpOn (slider, juce::ModifierKeys::altModifier));

    EXPECT_EQ (parameter.parameter[ids::value], juce::var (4));
}

TEST (ParameterSlider, EditableSwitchesItOnAndOffAndOtherValuesChangeNothing)
{
    auto fixture = tavra::test::loadFixtureDevice();
    auto q = shared::tree::findParameter (fixture.state, "Q");
    ParameterSlider slider (q, fixture.service);

    // The rows build on each other. The text "1" and the number 1 follow a false and leave the
    // slider off, since only a real boolean switches it; the void row removes the property after a
    // true and leaves it on.
    const struct { juce::var editable; bool enabled; } table[] {
        { false, false }, { "1", false }, { 1, false }, { true, true }, { juce::var(), true }, { false, false }
    };

    for (const auto& row : table)
    {
        if (row.editable.isVoid())
            q.removeProperty (ids::editable, nullptr);
        else
            q.setProperty (ids::editable, row.editable, nullptr);

        EXPECT_EQ (slider.isEnabled(), row.enabled) << row.editable.toString();
    }
}

// When it is enabled again, juce::Slider sets its value box to edit on a single click, so the
// third pass, back from false to true, is the one that shows whether the double click is restored.
TEST (ParameterSlider, ItsValueBoxEditsOnADoubleClickOnlyAlsoAfterEditableComesBack)
{
    shared::ui::TeskDarkLookAndFeel lookAndFeel;
    tavra::test::ScopedDefaultLookAndFeel scopedLookAndFeel { lookAndFeel };
    auto fixture = tavra::test::loadFixtureDevice();
    auto q = shared::tree::findParameter (fixture.state, "Q");
    ParameterSlider slider (q, fixture.service);

    for (const auto editable : { true, false, true })
    {
        q.setProperty (ids::editable, editable, nullptr);

        // Looked up afresh in each pass, as the slider owns the box and may replace it.
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;

        ASSERT_NE (box, nullptr);
        EXPECT_FALSE (box->isEditableOnSingleClick()) << "editable " << (int) editable;
        EXPECT_EQ (box->isEditableOnDoubleClick(), editable);
        EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());
    }
}

TEST (ParameterSlider, UsesTheHeadphoneTaperOnlyOnAHeadphoneOutput)
{
    auto fixture = tavra::test::loadFixtureDevice();
    const auto headphone = shared::tree::findParameter (outputChannel (fixture, "HP1"), "Vol");
    const auto dim = shared::tree::findParameter (outputChannel (fixture, "MASTER"), "DimAtten");
    const HeadphoneTaper taper (-100.0, 0.0);

    ParameterSlider slider;
    slider.setParameter (headphone, fixture.service, nullptr);

    // Compared exactly, because the slider should hand the value to the same taper over the same
    // range rather than work out a curve of its own.
    EXPECT_EQ (slider.valueToProportionOfLength (-50.0), taper.valueToPosition (-50.0));
    EXPECT_EQ (slider.proportionOfLengthToValue (0.5), -41.0);
    EXPECT_EQ (slider.proportionOfLengthToValue (1.0), 0.0);

    // Rebinding to another output leaves the taper behind and takes the model's skew.
    slider.setParameter (dim, fixture.service, nullptr);
    EXPECT_EQ (slider.getSkewFactor(), 4.0);
    // -20 lies halfway along the range, and JUCE raises that proportion to the skew factor: 0.5 to
    // the power of 4 is 0.0625.
    EXPECT_NEAR (slider.valueToProportionOfLength (-20.0), std::pow (0.5, 4.0), 1.0e-12);
}

TEST (ParameterSlider, SetsRangeCaptionsAndUnitFromTheModel)
{
    // The maximum gets a "+" when the minimum is negative and the maximum is at least 1, so
    // -12..12 ends in "+12" but 0..10 in "10". Captions are shortened above 1000, not at it: 1000
    // stays as it is and 1001 becomes "1.001k" without rounding. Value texts follow another rule,
    // tested further down.
    const struct { double min, max; juce::var interval; const char* unit; const char* minText; const char* maxText; } table[] {
        { -12.0, 12.0, 1.0, "dB", "-12", "+12" },
        { 0.0, 10.0, 1.0, "", "0", "10" },
        { 20.0, 20000.0, 1.0, "Hz", "20", "20k" },
        { 0.0, 1000.0, 1.0, "", "0", "1000" },
        { 0.0, 1001.0, 1.0, "", "0", "1.001k" },
        { 0.0, 44100.0, 1.0, "", "0", "44.1k" },
        { -40.0, 0.0, 1.0, "dB", "-40", "0" },
        { 0.5, 12.0, 0.01, "", "0.5", "12" },
        { -0.5, 0.5, juce::var(), "", "-0.5", "0.5" },   // below 1 as an integer: no "+"
        { -128.0, 0.0, 1.0, "dB", "-128", "0" },
    };

    for (const auto& row : table)
    {
        RangeParameter parameter (row.min, row.max, row.interval, row.unit);
        ParameterSlider slider;
        slider.setParameter (parameter.parameter, parameter.service, nullptr);

        EXPECT_EQ (caption (slider, ComponentProperties::minLabel), row.minText) << row.min << ".." << row.max;
        EXPECT_EQ (caption (slider, ComponentProperties::maxLabel), row.maxText) << row.min << ".." << row.max;
        EXPECT_EQ (caption (slider, ComponentProperties::unitsLabel), row.unit) << row.min << ".." << row.max;
        EXPECT_EQ (slider.getTextValueSuffix(), row.unit);
    }
}

// The unit is rewritten in both places where it shows, the caption and the suffix of the value
// text.
TEST (ParameterSlider, ShowsTheDevicesMillisecondsAsMs)
{
    RangeParameter parameter (0.0, 75.0, 0.01, "mS");
    ParameterSlider slider;
    slider.setParameter (parameter.parameter, parameter.service, nullptr);

    EXPECT_EQ (caption (slider, ComponentProperties::unitsLabel), "ms");
    EXPECT_EQ (slider.getTextValueSuffix(), "ms");
}

TEST (ParameterSlider, CaptionsCanBeOverriddenAndTheUnitHidden)
{
    auto fixture = tavra::test::loadFixtureDevice();
    ParameterSlider slider (shared::tree::findParameter (outputChannel (fixture, "L"), "Trim"), fixture.service);

    slider.setRangeLabels ("L", "R");
    slider.setUnitsLabelVisible (true);
    EXPECT_EQ (caption (slider, ComponentProperties::minLabel), "L");
    EXPECT_EQ (caption (slider, ComponentProperties::maxLabel), "R");
    EXPECT_EQ (caption (slider, ComponentProperties::unitsLabel), "dB");

    slider.setUnitsLabelVisible (false);
    // Hiding the unit sets its caption to an empty text; the range captions are separate
    // properties.
    EXPECT_EQ (caption (slider, ComponentProperties::unitsLabel), "");
}

TEST (ParameterSlider, AFaderGetsNoCaptionsAndDragsOverItsHeightLessTheThumb)
{
    RangeParameter parameter (-12.0, 12.0, 1.0, "dB");
    ParameterSlider fader (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    fader.setParameter (parameter.parameter, parameter.service, nullptr);

    EXPECT_EQ (caption (fader, ComponentProperties::maxLabel), "<none>");
    EXPECT_FALSE (fader.getSliderSnapsToMousePosition());

    const auto sensitivity = fader.getMouseDragSensitivity();
    fader.setSize (40, 20);
    // At a height of 20 no travel is left beside the thumb, so the earlier sensitivity stays
    // instead of becoming zero or negative.
    EXPECT_EQ (fader.getMouseDragSensitivity(), sensitivity);
    fader.setSize (40, 228);
    // The thumb takes 28 of the 228 pixels, and dragging over the remaining 200 covers the whole
    // range.
    EXPECT_EQ (fader.getMouseDragSensitivity(), 200);

    ParameterSlider knob;
    // The same size on a knob shows that the rule belongs to the fader style.
    knob.setSize (40, 228);
    EXPECT_NE (knob.getMouseDragSensitivity(), 200);
}

TEST (ParameterSlider, WritesValueTextsWithoutNeedlessDecimals)
{
    // Plain texts keep up to six decimals and drop trailing zeros. With thousands shortened,
    // values from 1000 up are divided by 1000 and rounded to one decimal: 1049 gives 1.049 and so
    // "1k", 1050 gives "1.1k", and 19950 gives 19.95 and so "20k". Negative values are not
    // shortened, and 999.96 is not rounded up into the shortened form.
    const struct { bool thousands; double value; const char* text; } table[] {
        { false, 3.00000001, "3" },
        { false, -12.0, "-12" },
        { false, 2.5, "2.5" },
        { false, -0.25, "-0.25" },
        { false, 0.123456789, "0.123457" },
        { false, 2500.0, "2500" },
        { true, 999.96, "999.96" },
        { true, 1000.0, "1k" },
        { true, 1049.0, "1k" },
        { true, 1050.0, "1.1k" },
        { true, 2000.0, "2k" },
        { true, 2500.0, "2.5k" },
        { true, 12000.0, "12k" },
        { true, 19950.0, "20k" },
        { true, 20000.0, "20k" },
        { true, -2500.0, "-2500" },
    };

    for (const auto& row : table)
    {
        ParameterSlider slider;
        // No parameter is bound: the text depends on the value and this switch alone.
        slider.setAbbreviateThousands (row.thousands);
        EXPECT_EQ (slider.getTextFromValue (row.value), row.text) << row.value;
    }
}

TEST (ParameterSlider, AnEmptyRangeOrOneEndingAtZeroGivesNoNaN)
{
    for (const auto& [min, max] : { std::pair { 5.0, 5.0 }, std::pair { 0.0, 0.0 }, std::pair { -40.0, 0.0 } })
    {
        // Both output types are tried because the curve between value and position depends on the
        // output the parameter belongs to.
        for (const auto outputType : { 0, 1 })
        {
            RangeParameter parameter (min, max, 1.0, "dB");
            parameter.output.setProperty (ids::outputType, outputType, nullptr);
            parameter.parameter.setProperty (ids::value, max, nullptr);

            ParameterSlider slider;
            slider.setParameter (parameter.parameter, parameter.service, nullptr);

            EXPECT_EQ (slider.getValue(), max);
            // An empty range has a length of zero, and dividing by it would give NaN or infinity.
            EXPECT_TRUE (std::isfinite (slider.valueToProportionOfLength (slider.getValue())));
            EXPECT_TRUE (std::isfinite (slider.proportionOfLengthToValue (0.5)));

            // Must end at the maximum also where it equals the minimum: for 5..5 the written 12
            // becomes 5, for -40..0 the written 7 becomes 0.
            slider.setParameterValue (max + 7.0);
            EXPECT_EQ ((double) parameter.parameter[ids::value], max);
        }
    }
}

TEST (ParameterSlider, AnInvalidNodeShowsZeroAndAnUnknownKeyIsFollowedButNotWritten)
{
    RangeParameter parameter (-12.0, 12.0, 1.0, "dB");
    parameter.parameter.setProperty (ids::value, 5.0, nullptr);

    ParameterSlider slider;
    slider.setParameter (parameter.parameter, parameter.service, nullptr);
    // Bound to a valid node first, so the 0 shows that the earlier 5 is dropped.
    slider.setParameter ({}, parameter.service, nullptr);
    EXPECT_EQ (slider.getValue(), 0.0);

    // The service holds a model for key 7 only, so there is none for 99. The slider can show such
    // a node but has no range to limit edits by, so the -3 below does not reach it.
    juce::ValueTree unknown (ids::param, { { ids::name, "X" }, { ids::key, 99 }, { ids::value, 2.0 } });
    slider.setParameter (unknown, parameter.service, nullptr);
    EXPECT_EQ (slider.getValue(), 2.0);
    EXPECT_EQ (slider.getClickHandler(), nullptr);

    slider.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (unknown[ids::value], juce::var (2.0));
}

TEST_F (ParameterSliderOnTrim, ClearingShowsNothingAndLetsGoOfTheNode)
{
    slider.clearParameter();

    EXPECT_EQ (slider.getValue(), 0.0);
    EXPECT_FALSE (slider.getParameter().isValid());
    EXPECT_EQ (slider.getClickHandler(), nullptr);

    for (const auto* property : { ComponentProperties::minLabel, ComponentProperties::maxLabel, ComponentProperties::unitsLabel })
        EXPECT_EQ (caption (slider, property), "") << property;

    // Checks both directions after clearing: the old node no longer moves the slider, and edits of
    // the slider no longer change the old node, which keeps its 7.
    trim.setProperty (ids::value, 7.0, nullptr);
    EXPECT_EQ (slider.getValue(), 0.0);

    slider.setValue (0.5, juce::sendNotificationSync);
    slider.setParameterValue (2.0);
    EXPECT_DOUBLE_EQ (valueOf (trim), 7.0);
}

TEST_F (ParameterSliderOnTrim, TellsAssistiveTechnologyTheValueWithItsUnitAndWritesItsValues)
{
    const auto handler = slider.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);

    // The interface belongs to the handler, which therefore has to live to the end of the test.
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValue(), 3.5);
    EXPECT_EQ (value->getCurrentValueAsString(), "3.5dB");
    EXPECT_EQ (value->getRange().getMinimumValue(), -12.0);
    EXPECT_EQ (value->getRange().getMaximumValue(), 12.0);
    EXPECT_NEAR (value->getRange().getInterval(), 0.1, 1.0e-12);
    EXPECT_FALSE (value->isReadOnly());

    value->setValue (5.0);
    // The write is allowed to arrive later through the message loop, so the test pumps until the
    // node has it.
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return valueOf (trim) == 5.0; }));

    // A text without the unit is accepted, although the value is read out with it.
    value->setValueAsString ("-2");
    EXPECT_TRUE (tavra::test::pumpMessagesUntil ([this] { return valueOf (trim) == -2.0; }));

    // The interface fetched before the change reports the new state, so it asks the slider each
    // time and keeps no copy.
    slider.setEnabled (false);
    EXPECT_TRUE (value->isReadOnly());
}

/*
 * Tests the master panel against a loaded device: speaker volume and its four buttons, plus one
 * section for each headphone output. Values are followed both ways, from the device's tree to the
 * controls through reports, and from clicks, drags and direct writes back into the tree. Other
 * tests take the device or single outputs away, bind a second device, or change size and look, and
 * check that the panel neither keeps old bindings nor loses current ones. Most share a fixture
 * class that sizes the panel and then binds it; those that need another device, size or order
 * build their own.
 */
#include "control_app/panels/monitor/MasterPanel.h"

#include "control_app/panels/monitor/MonitorButtonColours.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "tests/control_app/panels/monitor/MonitorTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::monitor;

namespace
{
    /** The master panel at its size in the main window, bound to the fixture device. */
    class BoundMasterPanel : public testing::Test
    {
    protected:
        // The panel is sized first and bound second, so the headphone sections appear in a panel
        // that already has its size and must be laid out by the binding itself.
        BoundMasterPanel()
        {
            panel.setSize (416, 248);
            panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);
        }

        // Declared before the panel, so it is destroyed after it: the trees and the service stay
        // alive for as long as the panel is bound to them.
        FixtureDevice fixture = loadFixtureDevice();
        MasterPanel panel;
    };

    /** One of the panel's five speaker controls, and the parameter it must be bound to. */
    struct SpeakerControl
    {
        // Names the control in failure messages. The functions beside it take the panel or the
        // device as an argument, so a row holds no state and reads the binding at the moment it is
        // called.
        const char* what;
        std::function<juce::Component& (MasterPanel&)> control;
        std::function<juce::ValueTree (MasterPanel&)> boundTo;
        std::function<juce::ValueTree (const FixtureDevice&)> expected;
    };

    // Builds the row of a button from a pointer to the panel's getter, which lets buttons of
    // different types share one table. The holder "MasterInput" selects the master input's tree,
    // and any other text is looked up as the name of an output: "MASTER" with "Dim" gives the Dim
    // parameter of the output MASTER.
    template <typename Getter>
    SpeakerControl button (const char* what, Getter get, const char* holder, const char* parameterName)
    {
        // The last function keeps the two text pointers, not copies, so they must outlive the
        // table; string literals do.
        return { what,
                 [get] (MasterPanel& p) -> juce::Component& { return (p.*get)(); },
                 [get] (MasterPanel& p) { return (p.*get)().getParameter(); },
                 [holder, parameterName] (const FixtureDevice& f)
                 {
                     return parameter (juce::String (holder) == "MasterInput" ? masterInput (f) : output (f, holder), parameterName);
                 } };
    }

    const std::vector<SpeakerControl>& speakerControls()
    {
        // Built on the first call and then shared by the tests. That works because the rows refer
        // to no particular panel or device.
        static const std::vector<SpeakerControl> all {
            { "volume", [] (MasterPanel& p) -> juce::Component& { return p.getVolumeSlider(); },
                        [] (MasterPanel& p) { return p.getVolumeSlider().getParameter(); },
                        [] (const FixtureDevice& f) { return parameter (output (f, "MASTER"), "Vol"); } },
            button ("M",        &MasterPanel::getMuteButton,     "MASTER",      "Mute"),
            button ("DIM",      &MasterPanel::getDimButton,      "MASTER",      "Dim"),
            button ("mono",     &MasterPanel::getMonoButton,     "MasterInput", "mono"),
            button ("polarity", &MasterPanel::getPolarityButton, "MasterInput", "plrty"),
        };
        return all;
    }

    // Collects the output behind each section, in the sections' order. Comparing value trees asks
    // whether they are the same node, not whether their contents match, so the result also tells
    // apart the equal outputs of two loaded devices.
    juce::Array<juce::ValueTree> sectionOutputs (const MasterPanel& panel)
    {
        juce::Array<juce::ValueTree> result;

        for (int i = 0; i < panel.getNumHeadphoneSections(); ++i)
            result.add (panel.getHeadphoneSection (i)->getOutput());

        return result;
    }

    // The state of a panel bound to nothing: no control has a parameter, the knob is back at 0,
    // mute is off, and the sections are gone together with their caption. Being unbound is not
    // enough, as a control could still show the last value of the device that left. The context
    // says which case failed.
    void expectCleared (MasterPanel& panel, const juce::String& context)
    {
        for (const auto& control : speakerControls())
            EXPECT_FALSE (control.boundTo (panel).isValid()) << control.what << ", " << context;

        EXPECT_EQ (panel.getVolumeSlider().getValue(), 0.0) << context;
        EXPECT_FALSE (panel.getMuteButton().getToggleState()) << context;
        EXPECT_EQ (panel.getNumHeadphoneSections(), 0) << context;
        EXPECT_FALSE (panel.getHeadphonesLabel().isVisible()) << context;
    }

    // Makes an event to hand straight to a component's mouse methods, without a window or a real
    // pointer. Both positions are in the component's own coordinates. The last argument marks the
    // event as a drag once the pointer has left the place where it was pressed, so a press, whose
    // two positions are equal, is not one.
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f,
                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                 &component, &component, now, downPosition, now, 1, position != downPosition };
    }
}

TEST_F (BoundMasterPanel, BindsEachSpeakerControlToItsParameterOfTheDevice)
{
    for (const auto& control : speakerControls())
    {
        const auto expected = control.expected (fixture);
        // Two invalid trees are equal, so without this check a parameter missing from the device
        // would match a control that was left unbound.
        ASSERT_TRUE (expected.isValid()) << control.what;
        EXPECT_EQ (control.boundTo (panel), expected) << control.what;
    }
}

TEST_F (BoundMasterPanel, ShowsWhatTheDeviceReportsOnEveryControl)
{
    report (parameter (output (fixture, "MASTER"), "Vol"), -42.0);
    EXPECT_EQ (panel.getVolumeSlider().getValue(), -42.0);

    // The rows hold references to the panel's own buttons, so the loop reads their live state.
    const struct { juce::Button& button; juce::ValueTree parameter; } buttons[] {
        { panel.getMuteButton(),     parameter (output (fixture, "MASTER"), "Mute") },
        { panel.getDimButton(),      parameter (output (fixture, "MASTER"), "Dim") },
        { panel.getMonoButton(),     parameter (masterInput (fixture), "mono") },
        { panel.getPolarityButton(), parameter (masterInput (fixture), "plrty") },
    };

    for (const auto& row : buttons)
    {
        report (row.parameter, 1);
        EXPECT_TRUE (row.button.getToggleState()) << row.button.getTitle();
        // Reporting 0 after 1 shows that the button follows the tree both ways, whatever state it
        // started in.
        report (row.parameter, 0);
        EXPECT_FALSE (row.button.getToggleState()) << row.button.getTitle();
    }
}

TEST_F (BoundMasterPanel, AClickOnAButtonWritesItsParameterAndShowsTheResult)
{
    // Mono and polarity show an icon and have no text. The text is checked after both clicks
    // because a change of state must not alter it.
    const struct { juce::Button& button; juce::ValueTree parameter; const char* text; } buttons[] {
        { panel.getMuteButton(),     parameter (output (fixture, "MASTER"), "Mute"), "M" },
        { panel.getDimButton(),      parameter (output (fixture, "MASTER"), "Dim"),  "DIM" },
        { panel.getMonoButton(),     parameter (masterInput (fixture), "mono"),      "" },
        { panel.getPolarityButton(), parameter (masterInput (fixture), "plrty"),     "" },
    };

    for (const auto& row : buttons)
    {
        click (row.button);
        EXPECT_EQ ((int) row.parameter[ids::value], 1) << row.button.getTitle();
        EXPECT_TRUE (row.button.getToggleState()) << row.button.getTitle();
        EXPECT_EQ (row.button.getButtonText(), row.text) << row.button.getTitle();

        // The second click has to bring the value from 1 back to 0, so a button that could only
        // switch on would fail here.
        click (row.button);
        EXPECT_EQ ((int) row.parameter[ids::value], 0) << row.button.getTitle();
        EXPECT_EQ (row.button.getButtonText(), row.text) << row.button.getTitle();
    }
}

// Follows one drag from press to release and past the hold-off. While the user has just let go, a
// late report from the device must not pull the knob back; when the timer fires, the knob takes
// over what the tree holds by then.
TEST_F (BoundMasterPanel, AVolumeKnobDragWritesTheModelsConstrainedValueAndHoldsOffTheEcho)
{
    auto volume = parameter (output (fixture, "MASTER"), "Vol");
    const auto model = fixture.service->getValueModel ((int) volume[ids::key]);
    ASSERT_NE (model, nullptr);
    // Starts the knob away from the top of its range, at -20 dB, and gives the comparison after
    // the drag a known value.
    report (volume, -20.0);

    auto& knob = panel.getVolumeSlider();
    const auto start = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseEvent (knob, start, start));

    // Each event keeps the same press position, so the offsets are distances from the start, not
    // steps to be added up. The pointer ends 37 px lower, and moving down lowers the volume.
    for (const auto dy : { 10.0f, 25.0f, 37.0f })
        knob.mouseDrag (mouseEvent (knob, start.translated (0.0f, dy), start));

    const auto shown = knob.getValue();
    EXPECT_LT (shown, -20.0);
    // The tree is compared with the model's version of the knob's value, since the model decides
    // what may be stored; the next check adds that this is a whole number.
    EXPECT_EQ (volume[ids::value], model->constrain (shown));
    EXPECT_EQ ((double) volume[ids::value], std::round ((double) volume[ids::value])) << "whole dB steps";

    // The release starts the hold-off timer. The test stops here if it is not running, because the
    // checks below would then mean nothing.
    knob.mouseUp (mouseEvent (knob, start.translated (0.0f, 37.0f), start));
    ASSERT_TRUE (knob.isTimerRunning());

    report (volume, -60.0);   // the device's read-back during the hold-off
    EXPECT_EQ (knob.getValue(), shown);

    // Called directly in place of waiting for the timer. The hold-off ends, and the knob picks up
    // the -60 that was reported meanwhile.
    knob.timerCallback();
    EXPECT_EQ (knob.getValue(), -60.0);
}

TEST_F (BoundMasterPanel, WritesAVolumeOutsideTheRangeAsTheModelConstrainsIt)
{
    auto volume = parameter (output (fixture, "MASTER"), "Vol");

    // The range is -128 to 0 dB in steps of 1: 6 is cut to 0, -200 is raised to -128, and -12.4
    // goes to the nearest step, -12.
    const struct { double written, stored; } table[] { { 6.0, 0.0 }, { -200.0, -128.0 }, { -12.4, -12.0 } };

    for (const auto& row : table)
    {
        panel.getVolumeSlider().setParameterValue (row.written);
        EXPECT_EQ ((double) volume[ids::value], row.stored) << "written " << row.written;
        // The knob must show the stored value as well, not the one that was asked for.
        EXPECT_EQ (panel.getVolumeSlider().getValue(), row.stored) << "written " << row.written;
    }
}

TEST_F (BoundMasterPanel, MakesOneHeadphoneSectionPerHeadphoneOutputInTheTreesOrder)
{
    EXPECT_EQ (sectionOutputs (panel), (juce::Array<juce::ValueTree> { output (fixture, "HP1"), output (fixture, "HP2") }));
    EXPECT_TRUE (panel.getHeadphonesLabel().isVisible());

    for (int i = 0; i < panel.getNumHeadphoneSections(); ++i)
    {
        auto* section = panel.getHeadphoneSection (i);
        const auto name = section->getOutput()[ids::name].toString();
        // Its pointer is the scheme's too, as the speaker volume's.
        EXPECT_FALSE (section->getVolumeSlider().isColourSpecified (juce::Slider::thumbColourId)) << name;
        // A section must be a visible child of the panel, as being in the panel's list alone would
        // not draw it.
        EXPECT_EQ (section->getParentComponent(), &panel);
        EXPECT_TRUE (section->isVisible());
        EXPECT_EQ (section->getNameLabel().getText(), name);
        EXPECT_EQ (section->getTitle(), name);
        EXPECT_EQ (section->getVolumeSlider().getParameter(), parameter (section->getOutput(), "Vol"));
        EXPECT_EQ (section->getMuteButton().getParameter(), parameter (section->getOutput(), "Mute"));
    }

    panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);
    EXPECT_EQ (panel.getNumHeadphoneSections(), 2) << "a second binding replaces the sections";
    // Five speaker controls, two captions and two sections make 9. Sections of the first binding
    // left behind as children would raise the count even if the list were right.
    EXPECT_EQ (panel.getNumChildComponents(), 9);
}

TEST_F (BoundMasterPanel, HeadphoneControlsFollowAndWriteTheirOwnOutput)
{
    auto* second = panel.getHeadphoneSection (1);
    auto volume = parameter (output (fixture, "HP2"), "Vol");
    auto mute = parameter (output (fixture, "HP2"), "Mute");

    // The headphone amplifier's curve: -50 dB sits at code 205 of 255.
    report (volume, -50.0);
    EXPECT_EQ (second->getVolumeSlider().getValue(), -50.0);
    // (205 / 255) to the fourth power is about 0.418, so -50 dB lies a little below the middle of
    // the knob's travel.
    EXPECT_NEAR (second->getVolumeSlider().valueToProportionOfLength (-50.0), std::pow (205.0 / 255.0, 4.0), 1.0e-6);
    // Both outputs now stand at -50, so this alone does not tell them apart; the write of -30
    // below does, as HP1 must stay where it is.
    EXPECT_EQ (panel.getHeadphoneSection (0)->getVolumeSlider().getValue(), -50.0) << "HP1 as the fixture has it";

    // Synchronous notification runs the knob's listeners before the call returns, so the tree can
    // be read on the next line without a message loop.
    second->getVolumeSlider().setValue (-30.0, juce::sendNotificationSync);
    EXPECT_EQ ((double) volume[ids::value], -30.0);
    EXPECT_EQ ((double) parameter (output (fixture, "HP1"), "Vol")[ids::value], -50.0);

    click (second->getMuteButton());
    EXPECT_EQ ((int) mute[ids::value], 1);
    // The other section's button stays off, which shows that each section is bound to its own
    // output's Mute.
    EXPECT_FALSE (panel.getHeadphoneSection (0)->getMuteButton().getToggleState());
    report (mute, 0);
    EXPECT_FALSE (second->getMuteButton().getToggleState());
}

TEST (MasterPanel, CountsAnOutputTypeStoredAsTextAndSkipsOtherTypes)
{
    auto fixture = loadFixtureDevice();
    // The same type as text, as a tree read from XML holds it, and below as a floating-point
    // number. Both count as headphones, while type 2 does not.
    output (fixture, "HP1").setProperty (ids::outputType, "1", nullptr);
    output (fixture, "HP2").setProperty (ids::outputType, 2, nullptr);
    output (fixture, "L").setProperty (ids::outputType, 1.0, nullptr);

    MasterPanel panel;
    panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);

    // L comes first because sections follow the order of the outputs in the tree, not their names
    // or the order in which the types were set.
    EXPECT_EQ (sectionOutputs (panel), (juce::Array<juce::ValueTree> { output (fixture, "L"), output (fixture, "HP1") }));
}

TEST (MasterPanel, ADeviceWithoutHeadphonesShowsNoSectionsNoHeadphoneCaptionAndNoSecondSeparator)
{
    auto fixture = loadFixtureDevice();

    // Removed before the panel is bound, so it never gets to see a headphone output; an output
    // leaving a bound panel has a test of its own.
    for (const auto* name : { "HP1", "HP2" })
        outputs (fixture).removeChild (output (fixture, name), nullptr);

    MasterPanel panel;
    panel.setSize (416, 248);
    panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);

    EXPECT_EQ (panel.getNumHeadphoneSections(), 0);
    EXPECT_FALSE (panel.getHeadphonesLabel().isVisible());
    EXPECT_EQ (panel.getSeparatorX(), 244.0f) << "the master area keeps its share";

    // Only the separator's column differs between the panel with and without headphones.
    const auto drawnAtSeparator = [&] { return countPixels (paint (panel), [] (juce::Colour c) { return c.getAlpha() > 0; },
                                                           { 243, 80, 3, 80 }); };
    // The strip covers columns 243 to 245 and rows 80 to 159, around the separator at 244. A count
    // of 0 is a usable measure because the panel paints nothing else there, not even a background.
    EXPECT_EQ (drawnAtSeparator(), 0);

    // Binding outputs that include headphones brings the separator back. The master input has no
    // part in that and may be an invalid tree.
    panel.setOutputs (outputs (loadFixtureDevice()), {}, fixture.service);
    EXPECT_GT (drawnAtSeparator(), 0);
}

// Compares the bounds at two sizes with figures worked out by hand, once with headphones and once
// without. The master area ends 20 px before the separator, which lies at about 0.587 of the width
// in both rows.
TEST (MasterPanel, LaysOutItsAreasAsTheWorkedExamplesGive)
{
    struct Row
    {
        int width, height;
        bool headphones;
        float separatorX;
        juce::Rectangle<int> volumeLabel, volume, mute, mono, dim, polarity, headphonesLabel, firstSection, secondSection;
    };

    // For 416 x 248: the knob starts at 20 and is 127 wide, the buttons follow 10 px later at 157,
    // and two of 31 px with 5 between them end at 224, 20 before the separator. Caption, 8 px gap
    // and knob take 148 of the height, so they start at (248 - 148) / 2 = 50. The headphones begin
    // 15 px after the separator; their sections share the height from 35 to 233, 99 each.
    const Row table[] {
        { 416, 248, true, 244.0f, { 20, 50, 127, 13 }, { 20, 71, 127, 127 }, { 157, 90, 31, 31 }, { 193, 90, 31, 31 },
          { 157, 126, 31, 31 }, { 193, 126, 31, 31 }, { 259, 15, 142, 12 }, { 259, 35, 142, 99 }, { 259, 134, 142, 99 } },
        { 351, 200, false, 206.0f, { 20, 38, 103, 13 }, { 20, 59, 103, 103 }, { 133, 73, 24, 24 }, { 162, 73, 24, 24 },
          { 133, 102, 24, 24 }, { 162, 102, 24, 24 }, {}, {}, {} },
    };

    for (const auto& row : table)
    {
        auto fixture = loadFixtureDevice();

        if (! row.headphones)
            for (const auto* name : { "HP1", "HP2" })
                outputs (fixture).removeChild (output (fixture, name), nullptr);

        MasterPanel panel;
        panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);
        // Here the size comes after the binding, the reverse of the fixture class, so the layout
        // is also exercised by the resize.
        panel.setSize (row.width, row.height);

        const auto size = juce::String (row.width) + " x " + juce::String (row.height);
        EXPECT_EQ (panel.getSeparatorX(), row.separatorX) << size;
        EXPECT_EQ (panel.getVolumeLabel().getBounds(), row.volumeLabel) << size;
        EXPECT_EQ (panel.getVolumeSlider().getBounds(), row.volume) << size;
        EXPECT_EQ (panel.getMuteButton().getBounds(), row.mute) << size;
        EXPECT_EQ (panel.getMonoButton().getBounds(), row.mono) << size;
        EXPECT_EQ (panel.getDimButton().getBounds(), row.dim) << size;
        EXPECT_EQ (panel.getPolarityButton().getBounds(), row.polarity) << size;

        if (row.headphones)
        {
            // The sections are fetched by index and dereferenced below, so the test must stop if
            // they are missing. Rows without headphones leave the last three rectangles empty, and
            // those are not compared.
            ASSERT_EQ (panel.getNumHeadphoneSections(), 2);
            EXPECT_EQ (panel.getHeadphonesLabel().getBounds(), row.headphonesLabel) << size;
            EXPECT_EQ (panel.getHeadphoneSection (0)->getBounds(), row.firstSection) << size;
            EXPECT_EQ (panel.getHeadphoneSection (1)->getBounds(), row.secondSection) << size;
        }
    }
}

TEST (HeadphoneSection, PutsNameKnobAndMuteInACentredRowSpacedApart)
{
    auto fixture = loadFixtureDevice();

    struct Row { int width, height; juce::Rectangle<int> label, knob, mute; };
    // For 300 x 60: 35 + 60 + 30 and the extra 20 make 145, so the row starts at 77 (77.5 cut off)
    // with 10 px between items. For 153 x 40: 35 + 40 + 26 + 20 = 121 gives a start of 16. Each
    // item is centred in the height, for example the 12 px label at (60 - 12) / 2 = 24.
    const Row table[] {
        // The row is as wide as its items (35 + knob + button) and 20 more, shared out between them.
        { 300, 60, { 77, 24, 35, 12 }, { 122, 0, 60, 60 }, { 192, 15, 30, 30 } },
        // A button of 0.17 of the width within 25..30 (26 here); the knob no wider than the row is high.
        { 153, 40, { 16, 14, 35, 12 }, { 61, 0, 40, 40 }, { 111, 7, 26, 26 } },
    };

    for (const auto& row : table)
    {
        // The section works without a master panel around it; an output and the service are
        // enough.
        HeadphoneSection section (output (fixture, "HP1"), fixture.service);
        section.setSize (row.width, row.height);

        const auto size = juce::String (row.width) + " x " + juce::String (row.height);
        EXPECT_EQ (section.getNameLabel().getBounds(), row.label) << size;
        EXPECT_EQ (section.getVolumeSlider().getBounds(), row.knob) << size;
        EXPECT_EQ (section.getMuteButton().getBounds(), row.mute) << size;
    }
}

TEST (MasterPanel, LetsGoOfEveryControlAndRemovesItsSectionsWhenTheDeviceGoes)
{
    // Each way of leaving changes the device's tree for good, so every round loads a new device
    // and builds a new panel.
    for (const auto& departure : departures())
    {
        auto fixture = loadFixtureDevice();
        MasterPanel panel;
        panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);
        // Makes sure there is something to clear, otherwise a panel that had never been bound
        // would pass.
        ASSERT_EQ (panel.getNumHeadphoneSections(), 2);

        departure.leave (fixture, ids::Outputs);
        expectCleared (panel, departure.what);
    }
}

TEST_F (BoundMasterPanel, DropsTheSectionOfAHeadphoneOutputThatLeaves)
{
    // The panel is not called again after this. It must notice the removal in the tree by itself,
    // drop that section and lay out the rest.
    outputs (fixture).removeChild (output (fixture, "HP1"), nullptr);

    EXPECT_EQ (sectionOutputs (panel), (juce::Array<juce::ValueTree> { output (fixture, "HP2") }));
    EXPECT_TRUE (panel.getHeadphonesLabel().isVisible());
    // The remaining section moves to the top and takes the whole 198 px that two sections shared
    // at 99 each.
    EXPECT_EQ (panel.getHeadphoneSection (0)->getBounds(), juce::Rectangle<int> (259, 35, 142, 198));
}

TEST_F (BoundMasterPanel, InvalidTreesOrNoServiceClearEveryControl)
{
    // The cases cover the ways to end up without a binding: trees that are invalid, trees that are
    // valid but have no service to go with them, an explicit clear, and a device whose state is
    // invalid.
    const struct { const char* what; std::function<void()> bind; } cases[] {
        { "invalid trees",   [this] { panel.setOutputs ({}, {}, fixture.service); } },
        { "no service",      [this] { panel.setOutputs (outputs (fixture), masterInput (fixture), nullptr); } },
        { "clear",           [this] { panel.clear(); } },
        { "a stateless device", [this] { panel.setDevice ({}, fixture.service); } },
    };

    for (const auto& c : cases)
    {
        // Each case leaves the panel cleared, so it is bound again before the next one.
        panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);
        // Switches the button on first, so that finding it off afterwards proves it was reset.
        report (parameter (output (fixture, "MASTER"), "Mute"), 1);
        c.bind();
        expectCleared (panel, c.what);

        // Nothing is written any more.
        click (panel.getMuteButton());
        EXPECT_EQ ((int) parameter (output (fixture, "MASTER"), "Mute")[ids::value], 1) << c.what;
    }
}

TEST_F (BoundMasterPanel, RebindsToAnotherDeviceAndNoLongerFollowsTheFirst)
{
    auto second = loadFixtureDevice();
    // The second device lacks a headphone output and a parameter that the first one has. Anything
    // the panel failed to let go of would show up as an extra section or as a polarity button
    // still bound.
    outputs (second).removeChild (output (second, "HP2"), nullptr);
    masterInput (second).removeChild (parameter (masterInput (second), "plrty"), nullptr);

    panel.setDevice (second.state, second.service);

    EXPECT_EQ (panel.getVolumeSlider().getParameter(), parameter (output (second, "MASTER"), "Vol"));
    EXPECT_EQ (panel.getMonoButton().getParameter(), parameter (masterInput (second), "mono"));
    EXPECT_FALSE (panel.getPolarityButton().getParameter().isValid()) << "no parameter: nothing of the first device stays";
    EXPECT_EQ (sectionOutputs (panel), (juce::Array<juce::ValueTree> { output (second, "HP1") }));

    // A value inside the volume's range, so the knob would show exactly -99 if it still listened
    // to the first device.
    report (parameter (output (fixture, "MASTER"), "Vol"), -99.0);
    EXPECT_NE (panel.getVolumeSlider().getValue(), -99.0);

    click (panel.getMuteButton());
    // Writing must have moved too: the click reaches the second device, and the first one's Mute
    // keeps its 0.
    EXPECT_EQ ((int) parameter (output (second, "MASTER"), "Mute")[ids::value], 1);
    EXPECT_EQ ((int) parameter (output (fixture, "MASTER"), "Mute")[ids::value], 0);

    // The first device leaving later changes nothing of the second's binding.
    fixture.device.getParent().removeChild (fixture.device, nullptr);
    // A listener left on the first device would have cleared the panel at its removal. One section
    // is right, as the second device was left with HP1 alone.
    EXPECT_EQ (panel.getNumHeadphoneSections(), 1);
    EXPECT_TRUE (panel.getVolumeSlider().getParameter().isValid());
}

TEST (MasterPanel, BuildsItsControlsWithTheirNamesTitlesFocusOrderAndLook)
{
    // Nothing is bound here, so these are the properties the constructor sets up.
    MasterPanel panel;

    EXPECT_EQ (panel.getName(), "MasterPanel");
    EXPECT_EQ (panel.getText(), "");
    EXPECT_EQ (panel.getTitle(), "Master");
    EXPECT_TRUE (panel.isFocusContainer());

    // The name and the title differ on purpose: titles are what assistive technology reads out, so
    // the icon buttons need one although their names are empty. The rows stand in focus order.
    const struct { juce::Component& control; const char* name; const char* title; } controls[] {
        { panel.getVolumeSlider(),     "",    "Volume" },
        { panel.getMuteButton(),       "M",   "Mute" },
        { panel.getDimButton(),        "DIM", "Dim" },
        { panel.getMonoButton(),       "",    "Mono" },
        { panel.getPolarityButton(),   "",    "Polarity" },
    };

    for (int i = 0; i < (int) std::size (controls); ++i)
    {
        EXPECT_EQ (controls[i].control.getName(), controls[i].name) << controls[i].title;
        EXPECT_EQ (controls[i].control.getTitle(), controls[i].title);
        // Orders start at 1 because JUCE takes 0 to mean that no explicit order was given.
        EXPECT_EQ (controls[i].control.getExplicitFocusOrder(), i + 1) << controls[i].title;
    }

    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (auto* button : { (juce::Button*) &panel.getMuteButton(), (juce::Button*) &panel.getDimButton(),
                          (juce::Button*) &panel.getMonoButton(), (juce::Button*) &panel.getPolarityButton() })
        EXPECT_EQ (shared::ui::getStyle (*button), shared::ui::ButtonStyle::circle) << button->getTitle();

    EXPECT_TRUE (panel.getMonoButton().hasIcon());
    EXPECT_TRUE (panel.getPolarityButton().hasIcon());
    EXPECT_EQ (shared::ui::getStyle (panel.getVolumeSlider()), shared::ui::KnobStyle::gradientArc);
    // The pointer is the scheme's, which stands out on the knob's disc and arc in both (white would vanish on light).
    EXPECT_FALSE (panel.getVolumeSlider().isColourSpecified (juce::Slider::thumbColourId));

    // The headphone caption starts hidden and appears only once a binding brings headphone
    // outputs. Neither caption is accessible, since the controls carry titles of their own.
    const struct { juce::Label& label; const char* name; const char* text; float height; bool visible; } labels[] {
        { panel.getVolumeLabel(),     "VolumeKnobLabel",     "SPEAKER VOLUME",   13.0f, true },
        { panel.getHeadphonesLabel(), "HeadphonesKnobLabel", "HEADPHONE VOLUME", 12.0f, false },
    };

    for (const auto& row : labels)
    {
        EXPECT_EQ (row.label.getName(), row.name);
        EXPECT_EQ (row.label.getText(), row.text);
        EXPECT_EQ (row.label.getFont().getHeight(), row.height) << row.text;
        EXPECT_EQ (row.label.getFont().getTypefaceStyle(), "SemiBold") << row.text;
        EXPECT_EQ (row.label.getJustificationType(), juce::Justification::centredBottom) << row.text;
        EXPECT_EQ (row.label.isVisible(), row.visible) << row.text;
        EXPECT_FALSE (row.label.isAccessible()) << row.text;
    }
}

TEST (MasterPanel, ASchemeChangeRecoloursEveryButtonAndCaptionWithoutRebinding)
{
    auto fixture = loadFixtureDevice();
    MasterPanel panel;
    panel.setOutputs (outputs (fixture), masterInput (fixture), fixture.service);
    // Kept to be compared at the end, after two changes of look: recolouring must leave the
    // binding on the same node.
    const auto volumeBinding = panel.getVolumeSlider().getParameter();

    // Gathers the four speaker buttons and the mute button of each section anew at every call, so
    // no pointers to sections are held between the checks.
    const auto buttons = [&panel]
    {
        std::vector<juce::Component*> all { &panel.getMuteButton(), &panel.getDimButton(), &panel.getMonoButton(), &panel.getPolarityButton() };

        for (int i = 0; i < panel.getNumHeadphoneSections(); ++i)
            all.push_back (&panel.getHeadphoneSection (i)->getMuteButton());

        return all;
    };

    // Compares the buttons with the colours defined for the scheme, and the captions with the
    // panel's own text colour. It reads the second section's name label, so it needs a panel bound
    // to at least two headphone outputs.
    const auto expectScheme = [&] (bool light)
    {
        const auto scheme = light ? "light" : "dark";
        const auto expected = MonitorButtonColours::forScheme (light);

        for (auto* button : buttons())
        {
            EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), expected.background) << scheme;
            EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), expected.backgroundOn) << scheme;
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), expected.text) << scheme;
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), expected.textOn) << scheme;
        }

        const auto text = panel.findColour (juce::GroupComponent::textColourId);

        for (auto* label : { &panel.getVolumeLabel(), &panel.getHeadphonesLabel(), &panel.getHeadphoneSection (1)->getNameLabel() })
            EXPECT_EQ (label->findColour (juce::Label::textColourId), text) << scheme << " " << label->getName();
    };

    // No look is installed by this test up to here, so these are the colours the panel starts
    // with.
    expectScheme (false);

    {
        // Declared before the object that makes it the default, so at the end of the block the
        // previous look is back in place before this one is destroyed.
        shared::ui::TeskLightLookAndFeel light;
        ScopedDefaultLookAndFeel scoped (light);
        // The panel is not on the desktop, so it does not hear of a new default look unless it is
        // told.
        panel.sendLookAndFeelChange();
        expectScheme (true);
        // Fixed colours beside the table lookup: the checks above would still pass if a wrong
        // value stood in the table itself.
        EXPECT_EQ (panel.getMuteButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff343434));
        EXPECT_EQ (panel.getMuteButton().findColour (juce::TextButton::textColourOnId), juce::Colour (0xfff0f0f0));
        EXPECT_EQ (panel.getMonoButton().getIconColour(), panel.getMonoButton().findColour (juce::TextButton::textColourOffId))
            << "the icon follows";
    }

    // Leaving the block restored the earlier look without telling the panel, which keeps its light
    // colours until this call.
    panel.sendLookAndFeelChange();
    expectScheme (false);
    EXPECT_EQ (panel.getVolumeSlider().getParameter(), volumeBinding);
}

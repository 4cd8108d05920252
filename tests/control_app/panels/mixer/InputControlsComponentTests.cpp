/*
 * Builds the controls of a mixer input from a device held in a value tree, then checks which
 * controls exist, what they bind to, and their titles, focus order and pixel bounds. Clicks go in
 * through the buttons and are read back from the tree, so the binding itself is tested and not
 * just the look. Each device test loads its own device, which leaves it free to remove parameters.
 * The two colour tests at the end need no device.
 */
#include "control_app/panels/mixer/InputControlsComponent.h"
#include "control_app/panels/mixer/MonoChannelStrip.h"
#include "control_app/panels/mixer/StereoChannelStrip.h"
#include "control_app/panels/mixer/StripButtonColours.h"
#include "control_app/panels/mixer/StripSourceControlComponent.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/MixerColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "tests/control_app/panels/mixer/MixerTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/ButtonClicks.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::mixer;
using juce::Rectangle;

namespace
{
    // Members are built in this order and destroyed in reverse: the look and feel has to exist
    // before it is made the default, and the device before micInput is taken from it. The
    // components are locals of the tests, so they are gone before these are.
    struct InputControlsTest : ::testing::Test
    {
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree micInput = inputOf (fixture, 0);
    };
}

TEST_F (InputControlsTest, BindsPhantomPowerInstrumentAndGainOfTheInputInFocusOrder)
{
    InputControlsComponent controls (micInput, fixture.service);

    ASSERT_NE (controls.getPhantomPowerButton(), nullptr);
    ASSERT_NE (controls.getInstrumentButton(), nullptr);
    ASSERT_NE (controls.getGainKnob(), nullptr);

    // The two buttons share focus order 1 and the knob follows with 2. JUCE settles equal orders
    // by position, so once laid out the upper button, phantom power, comes first.
    const struct { juce::Component* control; const char* parameter; const char* title; int focusOrder; } rows[] {
        { controls.getPhantomPowerButton(), "48V",   "Phantom Power",     1 },
        { controls.getInstrumentButton(),   "instr", "Instrument Select", 1 },
        { controls.getGainKnob(),           "G",     "Gain",              2 },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.control->getTitle(), row.title);
        EXPECT_EQ (row.control->getExplicitFocusOrder(), row.focusOrder) << row.title;
        EXPECT_TRUE (row.control->isVisible()) << row.title;
    }

    // ValueTree equality means the same node, not equal contents, so a control bound to a copy of
    // the parameter would fail here.
    EXPECT_EQ (controls.getPhantomPowerButton()->getParameter(), parameterOf (micInput, "48V"));
    EXPECT_EQ (controls.getInstrumentButton()->getParameter(), parameterOf (micInput, "instr"));
    EXPECT_EQ (controls.getGainKnob()->getParameter(), parameterOf (micInput, "G"));
    EXPECT_EQ (controls.getPhantomPowerButton()->getButtonText(), "48V");
    EXPECT_EQ (controls.getInstrumentButton()->getButtonText(), "INST");
    EXPECT_EQ (shared::ui::ComponentProperties::get (*controls.getInstrumentButton(), shared::ui::ComponentProperties::fontHeight, -1), 13);

    EXPECT_EQ (controls.getGainCaption().getText(), "GAIN (dB)");
    // The knob already carries the title "Gain"; an accessible caption would make a screen reader
    // meet the name twice.
    EXPECT_FALSE (controls.getGainCaption().isAccessible());

    clickWith (*controls.getPhantomPowerButton());
    EXPECT_EQ ((int) valueOf (micInput, "48V"), 1);
}

TEST_F (InputControlsTest, MakesOnlyTheControlsTheInputHas)
{
    removeFromParent (parameterOf (micInput, "instr"));
    InputControlsComponent withoutInstrument (micInput, fixture.service);
    EXPECT_EQ (withoutInstrument.getInstrumentButton(), nullptr);
    ASSERT_NE (withoutInstrument.getGainKnob(), nullptr);
    // Without the instrument button the knob's order drops from 2 to 1, the same as phantom
    // power's, so position decides between those two.
    EXPECT_EQ (withoutInstrument.getGainKnob()->getExplicitFocusOrder(), 1);

    // An optical input has none of them: an empty component.
    InputControlsComponent empty (inputOf (fixture, 2), fixture.service);
    EXPECT_EQ (empty.getNumChildComponents(), 0);
    EXPECT_EQ (empty.getGainKnob(), nullptr);
    EXPECT_EQ (empty.getPhantomPowerButton(), nullptr);
    empty.setSize (169, 130);   // lays out nothing, and survives it
}

TEST_F (InputControlsTest, LaysOutTheButtonsInAColumnBesideTheGainKnob)
{
    InputControlsComponent controls (micInput, fixture.service);
    controls.setSize (169, 130);

    // Buttons and knob are centred on the same height: the column runs from 14 to 96 and the knob
    // from 16 to 94, both around 55. The caption shares the knob's x and width and starts at 83,
    // over its last 11 pixels.
    EXPECT_EQ (controls.getPhantomPowerButton()->getBounds(), Rectangle<int> (25, 14, 37, 37));
    EXPECT_EQ (controls.getInstrumentButton()->getBounds(), Rectangle<int> (25, 59, 37, 37));
    EXPECT_EQ (controls.getGainKnob()->getBounds(), Rectangle<int> (71, 16, 78, 78));
    EXPECT_EQ (controls.getGainCaption().getBounds(), Rectangle<int> (71, 83, 78, 18));
}

TEST_F (InputControlsTest, SourceControlsHaveBothButtonsEvenWithoutTheirParameters)
{
    StripSourceControlComponent source (micInput, fixture.service);
    EXPECT_EQ (source.getBoostButton().getParameter(), parameterOf (micInput, "boost"));
    EXPECT_EQ (source.getPolarityButton().getParameter(), parameterOf (micInput, "plrty"));
    EXPECT_EQ (source.getBoostButton().getTitle(), "+10dB");
    EXPECT_EQ (source.getPolarityButton().getTitle(), "Polarity");
    EXPECT_TRUE (source.getPolarityButton().hasIcon());

    for (auto* button : source.getControls())
    {
        EXPECT_TRUE (button->isConnectedOnLeft() && button->isConnectedOnBottom()) << button->getTitle();
        EXPECT_FALSE (button->isConnectedOnRight() || button->isConnectedOnTop()) << button->getTitle();
        EXPECT_EQ (shared::ui::ComponentProperties::get (*button, shared::ui::ComponentProperties::outline, 1.0f), 0.5f);
    }

    clickWith (source.getBoostButton());
    EXPECT_EQ ((int) valueOf (micInput, "boost"), 1);

    // InputControlsComponent leaves out a control whose parameter is missing; this component keeps
    // both buttons and leaves them unbound. The toggle state has to follow the parameter, so a
    // click with nothing to write to must not light the button.
    const juce::ValueTree bare ("Channel");
    StripSourceControlComponent unbound (bare, fixture.service);
    EXPECT_EQ (unbound.getNumChildComponents(), 2);
    EXPECT_FALSE (unbound.getBoostButton().getParameter().isValid());
    clickWith (unbound.getBoostButton());
    EXPECT_FALSE (unbound.getBoostButton().getToggleState());
}

TEST_F (InputControlsTest, AStereoStripPrefixesTheTitlesOfEachInputsControls)
{
    auto strip = buildStereoStrip (pairOf (mixOf (fixture, 0), "Mic 1/Mic 2"), fixture.service, 0);
    // The last argument is the side within the strip: 0 titles the controls "Left", 1 titles them
    // "Right".
    strip->addInputControls (inputOf (fixture, 0), fixture.service, 0);
    strip->addInputControls (inputOf (fixture, 1), fixture.service, 1);

    EXPECT_EQ (strip->getInputControls (0)->getGainKnob()->getTitle(), "Left Gain");
    EXPECT_EQ (strip->getInputControls (1)->getPhantomPowerButton()->getTitle(), "Right Phantom Power");
    EXPECT_EQ (strip->getInputControls (1)->getInstrumentButton()->getTitle(), "Right Instrument Select");
    EXPECT_EQ (strip->getSourceControls (0)->getBoostButton().getTitle(), "Left +10dB");
    EXPECT_EQ (strip->getSourceControls (1)->getPolarityButton().getTitle(), "Right Polarity");
    EXPECT_EQ (strip->getInputControls (1)->getGainKnob()->getParameter(), parameterOf (inputOf (fixture, 1), "G"));

    // The same input at the same index gets no prefix in a mono strip, so the prefix depends on
    // the kind of strip.
    auto mono = buildMonoStrip (channelOfPair (pairOf (mixOf (fixture, 0), "Mic 1/Mic 2"), 0), fixture.service, 0);
    mono->addInputControls (inputOf (fixture, 0), fixture.service, 0);
    EXPECT_EQ (mono->getInputControls (0)->getGainKnob()->getTitle(), "Gain");
}

TEST (StripButtonColours, KeepTheColoursOfEachSchemeAndMakeEveryTextLegible)
{
    const auto dark = StripButtonColours::forStrip (false);
    EXPECT_EQ (dark.background, juce::Colour (0xff141414));
    EXPECT_EQ (dark.backgroundOn, juce::Colour (0xfff1f1f1));
    EXPECT_EQ (dark.text, juce::Colour (0xfff1f1f1));
    EXPECT_EQ (dark.textOn, juce::Colour (0xff575756));

    const auto light = StripButtonColours::forStrip (true);
    EXPECT_EQ (light.background, juce::Colour (0xffececec));
    EXPECT_EQ (light.backgroundOn, juce::Colour (0xff757575));

    for (const auto& [what, colours] : { std::pair { "strip dark", dark }, std::pair { "strip light", light },
                                         std::pair { "source dark", StripButtonColours::forSource (false, juce::Colour (0xff262626)) },
                                         std::pair { "source light", StripButtonColours::forSource (true, juce::Colour (0xffdadada)) } })
    {
        // Both states count: the text on the plain background and the text on the lit one. The
        // light scheme's text colours are not pinned to values above, so this limit is what holds
        // them.
        EXPECT_GE (shared::ui::contrastRatio (colours.text, colours.background), shared::ui::legibleContrast) << what;
        EXPECT_GE (shared::ui::contrastRatio (colours.textOn, colours.backgroundOn), shared::ui::legibleContrast) << what;
    }
}

TEST (StripButtonColours, FollowTheSchemeOfTheDefaultLookAndFeel)
{
    shared::ui::TeskLightLookAndFeel light;
    ScopedDefaultLookAndFeel scoped { light };
    juce::TextButton strip, source;

    applyStripButtonColours (strip);
    EXPECT_EQ (strip.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffececec));

    applySourceButtonColours (source);
    // Source buttons take the mixer's background and line colours, so they are compared with the
    // look and feel, where the strip button is compared with a literal.
    EXPECT_EQ (source.findColour (juce::TextButton::buttonColourId), light.findColour (shared::ui::mixerBackgroundColourId));
    EXPECT_EQ (source.findColour (shared::ui::outlineColourId), light.findColour (shared::ui::mixerLineColourId));
}

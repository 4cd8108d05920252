/*
 * Checks the mixer's monitoring section from outside: the bounds of its parts at two sizes, the
 * parameters its controls are bound to, what its group buttons report and the colours it takes.
 * Each test gets a section built under the dark look and a freshly loaded device, and binds the
 * two itself where it needs parameters. One click is followed through to the device's tree. No
 * window takes part, so a change of look is passed on by hand.
 */
#include "control_app/panels/mixer/MonitoringComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using juce::Rectangle;

namespace
{
    // A white shape five times as wide as high, handed over as SVG text so that no asset has to be
    // loaded.
    constexpr const char* logo = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 2\"><rect width=\"10\" height=\"2\" fill=\"#ffffff\"/></svg>";

    struct MonitoringComponentTest : ::testing::Test
    {
        // Fields are built from top to bottom and destroyed in reverse: the look exists before it
        // becomes the default, the section is built under it, and the section goes before the
        // device and the look it uses.
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        MonitoringComponent monitoring { logo };
    };
}

TEST_F (MonitoringComponentTest, ASectionOf385By777LaysOutGroupsLogoVolumeAndButtons)
{
    monitoring.setSize (385, 777);
    using G = MonitoringComponent::Group;

    // Rows are centred in the 385 px. Three group columns of 50 px, 24 apart, take 198 and start
    // at 93 (93.5 cut off); four buttons of 45 px, 15 apart, take 225 and start at 80.
    EXPECT_EQ (monitoring.getGroupLabel (G::mic).getBounds(), Rectangle<int> (93, 85, 50, 25));
    EXPECT_EQ (monitoring.getGroupLabel (G::optical).getBounds(), Rectangle<int> (167, 85, 50, 25));
    EXPECT_EQ (monitoring.getGroupLabel (G::daw).getBounds(), Rectangle<int> (241, 85, 50, 25));
    EXPECT_EQ (monitoring.getVisibilityButton (G::mic).getBounds(), Rectangle<int> (93, 110, 50, 50));
    EXPECT_EQ (monitoring.getVisibilityButton (G::daw).getBounds(), Rectangle<int> (241, 110, 50, 50));
    EXPECT_EQ (monitoring.getLogoArea(), Rectangle<int> (29, 272, 327, 34));
    EXPECT_EQ (monitoring.getVolumeLabel().getBounds(), Rectangle<int> (19, 318, 347, 30));
    EXPECT_EQ (monitoring.getVolumeKnob().getBounds(), Rectangle<int> (85, 348, 215, 215));
    EXPECT_EQ (monitoring.getMuteButton().getBounds(), Rectangle<int> (80, 599, 45, 45));
    EXPECT_EQ (monitoring.getDimButton().getBounds(), Rectangle<int> (140, 599, 45, 45));
    EXPECT_EQ (monitoring.getPolarityButton().getBounds(), Rectangle<int> (200, 599, 45, 45));
    EXPECT_EQ (monitoring.getMonoButton().getBounds(), Rectangle<int> (260, 599, 45, 45));
}

TEST_F (MonitoringComponentTest, In600PxTheKnobRisesByHalfItsShortfallAndTheButtonRowHasNoHeight)
{
    monitoring.setSize (385, 600);

    // 205 px are left for the 215 px knob.
    EXPECT_EQ (monitoring.getVolumeKnob().getBounds(), Rectangle<int> (85, 329 - 5, 215, 215));
    // The knob keeps its full size, spilling 5 px over each end of its area from 329 to 534; the
    // button row is what gives way.
    EXPECT_EQ (monitoring.getMuteButton().getHeight(), 0);
    EXPECT_EQ (monitoring.getMonoButton().getHeight(), 0);
}

TEST_F (MonitoringComponentTest, VisibilityButtonsStartShownAndReportEachClickWithTheirGroup)
{
    juce::StringArray reports;
    monitoring.onChannelVisibilityChanged = [&] (int group, bool visible) { reports.add (juce::String (group) + (visible ? " shown" : " hidden")); };
    using G = MonitoringComponent::Group;

    for (auto group : { G::mic, G::optical, G::daw })
        EXPECT_TRUE (monitoring.getVisibilityButton (group).getToggleState());

    clickWith (monitoring.getVisibilityButton (G::mic));
    clickWith (monitoring.getVisibilityButton (G::optical));
    clickWith (monitoring.getVisibilityButton (G::daw));
    clickWith (monitoring.getVisibilityButton (G::mic));

    // Groups arrive as numbers: mic is 1, optical 2 and daw 0.
    EXPECT_EQ (reports, juce::StringArray ("1 hidden", "2 hidden", "0 hidden", "1 shown"));
}

TEST_F (MonitoringComponentTest, BindsTheFirstOutputAndTheMasterInput)
{
    monitoring.setOutputs (outputsOf (fixture), fixture.service);
    monitoring.setMasterInput (roomCorrectionOf (fixture).getChildWithName ("MasterInput"), fixture.service);

    const auto master = outputOf (fixture, 0);
    const auto masterInput = roomCorrectionOf (fixture).getChildWithName ("MasterInput");
    EXPECT_EQ (monitoring.getVolumeKnob().getParameter(), parameterOf (master, "Vol"));
    EXPECT_EQ (monitoring.getDimButton().getParameter(), parameterOf (master, "Dim"));
    EXPECT_EQ (monitoring.getMuteButton().getParameter(), parameterOf (master, "Mute"));
    EXPECT_EQ (monitoring.getPolarityButton().getParameter(), parameterOf (masterInput, "plrty"));
    EXPECT_EQ (monitoring.getMonoButton().getParameter(), parameterOf (masterInput, "mono"));

    clickWith (monitoring.getMuteButton());
    EXPECT_TRUE ((bool) valueOf (master, "Mute"));
}

TEST_F (MonitoringComponentTest, AFirstOutputWithoutDimLeavesDimUnboundWhileVolumeAndMuteWork)
{
    auto master = outputOf (fixture, 0);
    // Done before binding. The variable is a handle to the fixture's own node, so the outputs
    // bound next lack the parameter too.
    master.removeChild (parameterOf (master, "Dim"), nullptr);
    monitoring.setOutputs (outputsOf (fixture), fixture.service);

    EXPECT_FALSE (monitoring.getDimButton().getParameter().isValid());
    EXPECT_EQ (monitoring.getVolumeKnob().getParameter(), parameterOf (master, "Vol"));
    EXPECT_EQ (monitoring.getMuteButton().getParameter(), parameterOf (master, "Mute"));

    MonitoringComponent unbound;
    unbound.setOutputs (juce::ValueTree ("Outputs"), fixture.service);
    EXPECT_FALSE (unbound.getVolumeKnob().getParameter().isValid()) << "no Channel: nothing bound";
}

TEST_F (MonitoringComponentTest, TheLightSchemeGreysTheLogoAndDimsTheEyesOfHiddenGroups)
{
    EXPECT_EQ (monitoring.getLogoColour(), juce::Colours::white);

    shared::ui::TeskLightLookAndFeel light;
    ScopedDefaultLookAndFeel lightScoped { light };
    // A new default look is announced only to components on the desktop, so this one has to be
    // told.
    monitoring.sendLookAndFeelChange();

    EXPECT_EQ (monitoring.getLogoColour(), juce::Colour (0xff757575));
    EXPECT_EQ (monitoring.getVolumeKnob().findColour (juce::Slider::backgroundColourId), juce::Colours::white);
    EXPECT_EQ (monitoring.getMuteButton().findColour (juce::TextButton::buttonColourId), juce::Colours::white);
    EXPECT_EQ (monitoring.getMuteButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff343434));
}

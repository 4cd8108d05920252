/*
 * Checks a settings tab that binds knobs, a mode box, headphone rows and clock rows to a device's
 * parameters and hides what the device lacks. Tests shape the fixture's trees before binding, or
 * change them afterwards and read the controls. Value changes show at once, but a change in which
 * clock sources are available rebuilds the rows later, and simulated clicks are posted too, so
 * both need the message queue pumped. The selected clock button follows the parameter, whether a
 * click or the device changed it.
 */
#include "tests/control_app/panels/system/SystemTestSupport.h"

#include "shared/gui/ComponentProperties.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::system;

namespace
{
    // Owns the device and the tab bound to it; the tab is declared last, so it goes before the
    // trees it listens to.
    struct BoundGeneralTab
    {
        explicit BoundGeneralTab (std::function<void (FixtureDevice&)> change = {})
        {
            // The change runs before binding, so the tab first sees the altered device. An empty
            // function means the plain fixture.
            if (change)
                change (device);

            tab.setSize (1000, 800);
            bind();
        }

        void bind()
        {
            tab.setDevice (outputsOf (device), routersOf (device), systemOf (device), roomCorrectionOf (device), device.service);
        }

        // Returns the ids in the container's own order; the tests compare whole vectors, so they
        // also fix that order as ascending.
        std::vector<int> clockRowIds() const
        {
            std::vector<int> ids;

            for (const auto& [id, row] : tab.getClockRows())
                ids.push_back (id);

            return ids;
        }

        // Throws when the source has no row, so a missing row fails the test at once. Look the row
        // up again after a rebuild instead of keeping a reference across it.
        GeneralTabComponent::ClockRow& clockRow (int id)   { return *tab.getClockRows().at (id); }

        juce::ValueTree currentClock()   { return parameterOf (clockSourcesOf (device), parameterNames::currentClockSource); }

        FixtureDevice device = loadFixtureDevice();
        GeneralTabComponent tab;
    };
}

TEST (GeneralTab, BindsTheMonitoringKnobsAndTheModeToTheDevicesParameters)
{
    BoundGeneralTab general;
    auto& tab = general.tab;

    // Dim and delay are parameters of the outputs, and the tab binds those of the first output;
    // crossover belongs to the room correction, reference level and mode to the system.
    EXPECT_EQ (tab.getDimSlider().getParameter(), parameterOf (outputOf (general.device, 0), parameterNames::dimAttenuation));
    EXPECT_EQ (tab.getGlobalDelaySlider().getParameter(), parameterOf (outputOf (general.device, 0), parameterNames::delay));
    EXPECT_EQ (tab.getCrossoverAttenuationSlider().getParameter(),
               parameterOf (roomCorrectionOf (general.device), parameterNames::crossoverAttenuation));
    EXPECT_EQ (tab.getReferenceLevelSlider().getParameter(), parameterOf (systemOf (general.device), parameterNames::referenceLevel));
    EXPECT_EQ (tab.getModeBox().getParameter(), parameterOf (systemOf (general.device), parameterNames::functionKeyMode));

    EXPECT_EQ (tab.getDimSlider().getValue(), -10.0);
    EXPECT_EQ (tab.getReferenceLevelSlider().getValue(), -20.0);
    EXPECT_EQ (tab.getModeBox().getText(), "MONO");

    for (auto* section : { &tab.getMonitoringSection(), &tab.getFunctionSection(), &tab.getHeadphonesSection(), &tab.getClockSection() })
        EXPECT_TRUE (section->isVisible()) << section->getName();

    EXPECT_EQ (tab.getDimSlider().getTitle(), "Dim Level");
    EXPECT_EQ (tab.getModeBox().getTitle(), "Mode");
    EXPECT_EQ (shared::ui::getStyle (tab.getModeBox()), shared::ui::ComboBoxStyle::filled);
    EXPECT_EQ (tab.getFunctionSection().getExplicitFocusOrder(), 2);
}

TEST (GeneralTab, LaysOutFourMonitoringRowsOrThreeWithoutAGapWhenTheDeviceHasNoReferenceLevel)
{
    // 1000 x 800: the monitoring column is 460 wide; inside the 50 px inset 360 x 700, the title takes
    // 60, so each row is a quarter of 640 = 160 high with a knob of 112 beside a 216 px label.
    BoundGeneralTab general;
    auto& tab = general.tab;
    EXPECT_EQ (tab.getMonitoringSection().getBounds(), juce::Rectangle<int> (0, 0, 460, 800));
    // 50 is the inset and 110 the inset plus the title. The knob is centred in the 360 - 216 = 144
    // px beside the label, giving x = 282, and in the 160 px row, where (160 - 112) / 2 = 24.
    EXPECT_EQ (tab.getDimSlider().getBounds(), juce::Rectangle<int> (50 + 216 + (144 - 112) / 2, 110 + 24, 112, 112));
    EXPECT_EQ (tab.getReferenceLevelSlider().getY(), 110 + 2 * 160 + 24);
    EXPECT_EQ (tab.getGlobalDelaySlider().getY(), 110 + 3 * 160 + 24);

    BoundGeneralTab withoutReference ([] (FixtureDevice& d)
    {
        // A ValueTree is a handle to shared data, so removing a child through this local variable
        // changes the device itself.
        auto system = systemOf (d);
        system.removeChild (parameterOf (system, parameterNames::referenceLevel), nullptr);
    });

    auto& three = withoutReference.tab;
    EXPECT_FALSE (three.getReferenceLevelSlider().isVisible());
    EXPECT_FALSE (three.getReferenceLevelLabel().isVisible());
    // The rows keep their 160 px height instead of sharing out the freed space. Crossover stays in
    // the second row at y = 294, and delay moves up from the fourth row to the third, from 614 to
    // 454.
    EXPECT_EQ (three.getCrossoverAttenuationSlider().getY(), 110 + 160 + 24);
    EXPECT_EQ (three.getGlobalDelaySlider().getY(), 110 + 2 * 160 + 24);
}

TEST (GeneralTab, ListsOneHeadphoneRowPerRouterParameterAndHidesTheSectionWithoutAny)
{
    BoundGeneralTab general;
    auto& tab = general.tab;
    ASSERT_EQ (tab.getNumHeadphoneRows(), 2);

    const auto router = routersOf (general.device).getChildWithProperty (ids::name, parameterNames::outputRouter)
                            .getChildWithProperty (ids::name, parameterNames::headphoneRouter);

    for (int i = 0; i < 2; ++i)
    {
        auto& row = tab.getHeadphoneRow (i);
        EXPECT_EQ (row.label.getText(), i == 0 ? "HP1" : "HP2");
        EXPECT_EQ (row.box.getTitle(), row.label.getText());
        // Both parameters have the same name, and a lookup by name returns the first, so a row
        // bound by name would make HP2 control HP1.
        EXPECT_EQ (row.box.getParameter(), router.getChild (i)) << "each row binds its own of the two \"Src\"";
        EXPECT_EQ (row.box.getNumItems(), 10);
    }

    BoundGeneralTab withoutHeadphones ([] (FixtureDevice& d)
    {
        // Only the router's children go; the router itself stays, so the section has to hide
        // because of an empty list and not a missing tree.
        routersOf (d).getChildWithProperty (ids::name, parameterNames::outputRouter)
            .getChildWithProperty (ids::name, parameterNames::headphoneRouter).removeAllChildren (nullptr);
        auto system = systemOf (d);
        system.removeChild (parameterOf (system, parameterNames::functionKeyMode), nullptr);
    });

    EXPECT_EQ (withoutHeadphones.tab.getNumHeadphoneRows(), 0);
    EXPECT_FALSE (withoutHeadphones.tab.getHeadphonesSection().isVisible());
    EXPECT_FALSE (withoutHeadphones.tab.getFunctionSection().isVisible()) << "no function-key mode either";
}

TEST (GeneralTab, ListsTheAvailableClockSourcesTheTableNamesWithTheCurrentOneOn)
{
    BoundGeneralTab general;

    // Source 2 is not in the table; source 4 (AoIP) is not available.
    EXPECT_EQ (general.clockRowIds(), (std::vector<int> { 0, 1, 3 }));
    EXPECT_EQ (general.clockRow (3).label.getText(), "WORD CLOCK");
    EXPECT_EQ (general.clockRow (3).button.getTitle(), "WORD CLOCK");
    EXPECT_EQ (general.clockRow (3).button.getRadioGroupId(), 1234);

    EXPECT_TRUE (general.clockRow (0).button.getToggleState());
    EXPECT_FALSE (general.clockRow (0).lamp.isVisible()) << "the internal clock never shows a lamp";

    // These two are listed but not current, and a lamp shows only on the current source's row.
    for (int id : { 1, 3 })
    {
        EXPECT_FALSE (general.clockRow (id).button.getToggleState());
        EXPECT_FALSE (general.clockRow (id).lamp.isVisible());
    }
}

TEST (GeneralTab, ABecomingAvailableSourceRebuildsTheRowsAfterItsNotificationKeepingTheSelection)
{
    BoundGeneralTab general;
    // Source 3 is made current first, so that the rebuild has a selection other than the initial
    // source 0 to preserve.
    general.currentClock().setProperty (ids::value, 3, nullptr);
    ASSERT_TRUE (general.clockRow (3).lamp.isVisible());

    // The new row is due only once messages are pumped. Rebuilding at once would replace rows
    // while the tree is still calling its listeners, and those may belong to the rows.
    setValue (clockSourceOf (general.device, 4), parameterNames::clockAvailable, 1);
    EXPECT_EQ (general.clockRowIds(), (std::vector<int> { 0, 1, 3 })) << "not inside the notification";

    pumpPostedMessages();
    EXPECT_EQ (general.clockRowIds(), (std::vector<int> { 0, 1, 3, 4 }));
    EXPECT_EQ (general.clockRow (4).label.getText(), "AoIP");
    EXPECT_TRUE (general.clockRow (3).button.getToggleState());
    EXPECT_TRUE (general.clockRow (3).lamp.isVisible());
    // Visible does not mean locked: the lamp marks the current source, and its colour comes from
    // that source's own status.
    EXPECT_EQ (general.clockRow (3).lamp.getLampColour(), juce::Colour (ClockStatusIndicator::unlockedColour));

    // The same path in reverse: a source that is no longer available loses its row, and the others
    // stay.
    setValue (clockSourceOf (general.device, 1), parameterNames::clockAvailable, 0);
    pumpPostedMessages();
    EXPECT_EQ (general.clockRowIds(), (std::vector<int> { 0, 3, 4 }));
}

TEST (GeneralTab, ARadioButtonAsksForItsSourceAndTheToggleFollowsTheParameter)
{
    BoundGeneralTab general;

    // triggerClick posts the click instead of running it, so nothing has happened until the
    // messages are pumped.
    general.clockRow (1).button.triggerClick();
    pumpPostedMessages();
    EXPECT_EQ ((int) general.currentClock()[ids::value], 1);
    EXPECT_TRUE (general.clockRow (1).button.getToggleState());
    EXPECT_TRUE (general.clockRow (1).lamp.isVisible());
    EXPECT_FALSE (general.clockRow (0).button.getToggleState());

    // The device settles on another source: the buttons follow it, not the click.
    general.currentClock().setProperty (ids::value, 3, nullptr);
    EXPECT_FALSE (general.clockRow (1).button.getToggleState());
    EXPECT_FALSE (general.clockRow (1).lamp.isVisible());
    EXPECT_TRUE (general.clockRow (3).button.getToggleState());

    // A click on the button that is on already changes nothing and toggles nothing off.
    general.clockRow (3).button.triggerClick();
    // A toggle button would normally switch off on a second click, which would leave no source
    // shown as current while the parameter still says 3.
    pumpPostedMessages();
    EXPECT_TRUE (general.clockRow (3).button.getToggleState());
    EXPECT_EQ ((int) general.currentClock()[ids::value], 3);
}

TEST (GeneralTab, TheLampIsGreenOnlyWhileTheSourceIsLocked)
{
    BoundGeneralTab general;
    // Source 0 is current, so this lamp is hidden, yet its status and colour must still follow the
    // parameter. The reference stays good because a status change does not rebuild the rows.
    auto& lamp = general.clockRow (1).lamp;
    auto status = parameterOf (clockSourceOf (general.device, 1), parameterNames::clockStatus);

    // Only 2 counts as locked. It comes first so that the following 1 also proves that green is
    // taken back, and 3 shows that the test is for equality and not for 2 or more.
    for (const auto& [value, colour] : std::vector<std::pair<int, juce::uint32>> {
             { 2, ClockStatusIndicator::lockedColour }, { 1, ClockStatusIndicator::unlockedColour },
             { 0, ClockStatusIndicator::unlockedColour }, { 3, ClockStatusIndicator::unlockedColour } })
    {
        status.setProperty (ids::value, value, nullptr);
        EXPECT_EQ (lamp.getStatus(), value);
        EXPECT_EQ (lamp.getLampColour(), juce::Colour (colour)) << "status " << value;
    }

    // This status was not touched after binding, so a lamp that only listened for changes would
    // fail here.
    EXPECT_EQ (general.clockRow (0).lamp.getStatus(), 2) << "read at binding";
}

TEST (GeneralTab, ADeviceWithoutSystemLeavesEverySectionButMonitoringHidden)
{
    auto device = loadFixtureDevice();
    GeneralTabComponent tab;
    // The empty braces pass invalid trees for the routers and the system. Lookups in an invalid
    // ValueTree give invalid trees, so the tab must hide the sections that depend on them and not
    // fail.
    tab.setDevice (outputsOf (device), {}, {}, roomCorrectionOf (device), device.service);

    EXPECT_TRUE (tab.getMonitoringSection().isVisible());
    EXPECT_FALSE (tab.getReferenceLevelSlider().isVisible());

    for (auto* section : { &tab.getFunctionSection(), &tab.getHeadphonesSection(), &tab.getClockSection() })
        EXPECT_FALSE (section->isVisible()) << section->getName();

    // Hiding the clock section is not enough: no rows may be made for a device that has no clock
    // sources.
    EXPECT_TRUE (tab.getClockRows().empty());
}

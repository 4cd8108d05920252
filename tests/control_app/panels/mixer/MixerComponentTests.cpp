/*
 * Tests the whole mixer view: how it divides its width between strips, master and monitoring, and
 * how its parts act on each other. A click on a master header changes the mix the strips show, and
 * a click on a monitoring button hides or shows a group of slots and asks the owner for a new
 * width. That request is only recorded here, so the view keeps its size unless a test sets it. The
 * last tests cover the command that shows the input controls and its routing.
 */
#include "control_app/panels/mixer/MixerComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/control_app/panels/mixer/HeaderClicks.h"
#include "tests/control_app/panels/mixer/MixerTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/MeterTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace tavra::test;
using namespace tavra::test::mixer;
using juce::Rectangle;

namespace
{
    struct MixerComponentTest : ::testing::Test
    {
        MixerComponentTest()
        {
            mixer.onRequiredWidthChanged = [this] (int width, bool animate) { requests.push_back ({ width, animate }); };
            mixer.setSize (1200, 623);
            mixer.setMixer (mixerOf (fixture), inputsOf (fixture), fixture.service);
        }

        void click (MonitoringComponent::Group group)
        {
            clickWith (mixer.getMonitoring().getVisibilityButton (group));
        }

        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        OfflineMeterClient meterClient;
        juce::ApplicationCommandManager commandManager;
        // The mixer writes its route here when it is built and, as the last test shows, again when
        // it is destroyed, so the map has to be declared before it.
        std::map<juce::CommandID, juce::ApplicationCommandTarget*> routes;
        MixerComponent mixer { meterClient.client,
                               { &commandManager, [this] (juce::CommandID id, juce::ApplicationCommandTarget* target) { routes[id] = target; } } };
        std::vector<std::pair<int, bool>> requests;
    };
}

TEST_F (MixerComponentTest, LaysOutTheMenuBarWholeSlotsOfStripsAndTheTwoSectionsAtTheRight)
{
    EXPECT_EQ (mixer.getMenuBar().getBounds(), Rectangle<int> (0, 0, 1200, 23));
    EXPECT_EQ (mixer.getMonitoring().getBounds(), Rectangle<int> (815, 23, 385, 600));
    EXPECT_EQ (mixer.getChannelStrips().getBounds(), Rectangle<int> (0, 0, 12 * 338, 600));
    EXPECT_EQ (mixer.getMaster().getCollapsedHeight(), 30);

    // The viewport shows whole slots, so no slot's MONO button (on the middle of the pair) is cut at its
    // edge; the master section keeps its own width beside the monitoring section, what is left of a slot
    // lying between it and the strips. Narrower than the sections, the strips get nothing.
    const struct { int width, viewport, master; } table[] {
        { 1200, 338, 385 },                    // one slot and a quarter of room
        { 1280, 338, 385 },
        { 770 + 3 * 338 + 337, 3 * 338, 385 },
        { 770 + 12 * 338, 12 * 338, 385 },     // every slot
        { 770 + 12 * 338 + 50, 12 * 338, 385 },
        { 770 + 200, 200, 385 },               // less than a slot: that part
        { 500, 0, 115 },
    };

    // The two sections take 2 * 385 = 770. At 1280 that leaves 510, room for one slot of 338, and
    // the other 172 pixels stay empty between the strips and the master at x = 510. At 500
    // monitoring keeps its 385, the master gets the remaining 115 and the viewport nothing.
    for (const auto& row : table)
    {
        mixer.setSize (row.width, 623);
        const auto monitoring = juce::jmin (row.width, 385);
        EXPECT_EQ (mixer.getViewport().getBounds(), Rectangle<int> (0, 23, row.viewport, 600)) << row.width;
        EXPECT_EQ (mixer.getMaster().getBounds(), Rectangle<int> (row.width - monitoring - row.master, 23, row.master, 600)) << row.width;
        EXPECT_EQ (mixer.getMonitoring().getBounds(), Rectangle<int> (row.width - monitoring, 23, monitoring, 600)) << row.width;
    }

    // The window opens at whole slots.
    const struct { int available, width; } opening[] { { 1920, 770 + 3 * 338 }, { 1823, 770 + 3 * 338 }, { 1000, 770 }, { 9000, 770 + 12 * 338 } };

    // 1920 - 770 = 1150 holds three slots (1014) and not four (1352). With 230 left, no slot fits
    // and the sections' 770 remain; 9000 is capped at the twelve slots there are.
    for (const auto& row : opening)
        EXPECT_EQ (mixer.getWidthOfWholeSlotsWithin (row.available), row.width) << row.available;
}

TEST_F (MixerComponentTest, TheFirstMixIsShownAndAHeaderClickShowsThatMixsStrips)
{
    auto& strips = mixer.getChannelStrips();
    EXPECT_EQ (strips.getSelectedMix(), 0);
    EXPECT_EQ (strips.getNumSlots(), 12);

    auto& master = mixer.getMaster();
    master.mouseUp (releaseOn (*master.getMixHeader (1)));

    // No messages have been pumped, so the strips change with the click and do not wait for the
    // master's animation.
    EXPECT_EQ (strips.getSelectedMix(), 1);
    EXPECT_EQ (strips.getSlot (0)->getStrip (0)->getMixIndex(), 1);
}

TEST_F (MixerComponentTest, HidingAndShowingGroupsAsksForTheVisibleSlotsPlusBothSections)
{
    using G = MonitoringComponent::Group;

    struct Step { G group; int width; bool animate; };
    // The steps build on each other, so their order matters: the slots go from 12 to 11, 3, 0, 3
    // and 4. The mixer stays 1200 wide, which leaves 1200 - 770 = 430 for strips. Three slots need
    // 1014 and scroll; none at all fits, so the steps into and out of that state are the animated
    // ones.
    const Step steps[] {
        // The strips scroll in the 430 px viewport before and after: only the maximum width changes.
        { G::mic,     770 + 11 * 338, false },
        { G::optical, 770 + 3 * 338, false },
        { G::daw,     770, true },             // every group hidden: the viewport is wider than nothing
        { G::daw,     770 + 3 * 338, true },   // the strips fitted before
        { G::mic,     770 + 4 * 338, false },
    };

    for (const auto& step : steps)
    {
        // Forgets the requests of the setup and of the step before, since exactly one is expected
        // per click.
        requests.clear();
        click (step.group);
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].first, step.width) << step.group;
        EXPECT_EQ (requests[0].second, step.animate) << step.group;
        EXPECT_EQ (mixer.getChannelStrips().getWidth(), step.width - 770);
    }
}

TEST_F (MixerComponentTest, CommandSevenTogglesTheInputControlsWithCtrlFive)
{
    EXPECT_EQ (routes[MixerComponent::toggleInputControlsCommand], &mixer) << "routed to the mixer by its window";

    juce::Array<juce::CommandID> commands;
    mixer.getAllCommands (commands);
    EXPECT_EQ (commands, juce::Array<juce::CommandID> (7));

    juce::ApplicationCommandInfo info (7);
    mixer.getCommandInfo (7, info);
    EXPECT_EQ (info.shortName, "Show/Hide channel input controls");
    EXPECT_EQ (info.description, "Show/Hide channel input controls.");
    EXPECT_EQ (info.categoryName, "Gui");
    EXPECT_EQ (info.flags, 0);
    EXPECT_EQ (info.defaultKeypresses, juce::Array<juce::KeyPress> (juce::KeyPress ('5', juce::ModifierKeys::ctrlModifier, 0)));

    juce::ApplicationCommandInfo other (8);
    mixer.getCommandInfo (8, other);
    EXPECT_TRUE (other.shortName.isEmpty()) << "other ids are left alone";

    const auto shown = mixer.getChannelStrips().areInputControlsShown();
    EXPECT_TRUE (mixer.perform (juce::ApplicationCommandTarget::InvocationInfo (7)));
    EXPECT_NE (mixer.getChannelStrips().areInputControlsShown(), shown);
    // False tells JUCE the command was not handled here, so it can offer it to the next target.
    EXPECT_FALSE (mixer.perform (juce::ApplicationCommandTarget::InvocationInfo (8)));
}

TEST_F (MixerComponentTest, CommandSevenWithoutSlotsOnlyFlipsTheFlagAndTheRouteGoesWithTheMixer)
{
    {
        // Never given a mixer, and with a null command manager: the command has to work on the
        // flag alone. The route, so far the fixture's mixer, now points to this one.
        MixerComponent empty { meterClient.client, { nullptr, [this] (juce::CommandID id, juce::ApplicationCommandTarget* target) { routes[id] = target; } } };
        EXPECT_EQ (routes[7], &empty);
        EXPECT_TRUE (empty.perform (juce::ApplicationCommandTarget::InvocationInfo (7)));
        EXPECT_TRUE (empty.getChannelStrips().areInputControlsShown());
        EXPECT_EQ (empty.getChannelStrips().getNumSlots(), 0);
    }

    // The entry held the address of the mixer just destroyed, so a null here was written by its
    // destruction and is not the map's default for a missing key.
    EXPECT_EQ (routes[7], nullptr);
}

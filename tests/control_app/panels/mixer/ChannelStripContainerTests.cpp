/*
 * Checks the row of channel slots that shows one mix of a mixer. Binding a mixer with setMixer or
 * setDevice makes no slots yet; selectMix then makes one per channel pair, hidden ones included.
 * Which groups are hidden and whether the input controls show is kept by the container itself, so
 * both outlast a change of mix, and hidden groups also outlast a new mixer or a device that
 * leaves. Meter levels arrive by another path, from the offline meter client, and are dealt out to
 * the slots two by two.
 */
#include "control_app/panels/mixer/ChannelStripContainer.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/control_app/panels/mixer/MixerTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/MeterTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::mixer;
using juce::Rectangle;

namespace
{
    // These are the group indices that setSlotsVisible and isGroupShown take, not the order on
    // screen, where the mic pair comes first and the DAW pairs last.
    enum Group { daw = 0, mic = 1, optical = 2 };

    struct ChannelStripContainerTest : ::testing::Test
    {
        ChannelStripContainerTest()
        {
            container.setSize (338 * 12, 600);
            container.setMixer (mixerOf (fixture), inputsOf (fixture), fixture.service);
        }

        juce::StringArray slotTitles (bool visibleOnly = false) const
        {
            juce::StringArray titles;

            for (int i = 0; i < container.getNumSlots(); ++i)
                if (! visibleOnly || container.getSlot (i)->isVisible())
                    titles.add (container.getSlot (i)->getTitle());

            return titles;
        }

        void deliverMixerLevels (const std::vector<int>& values, int deviceKey = 0)
        {
            // The mixer's levels are the third list; the two before it only fill their places.
            meterClient.deliver (1, deviceKey, { levels ({ 0 }), levels ({ 0 }), levels (values) });
        }

        // Both helpers need an unlinked pair: the right level is read from the second strip, and a
        // linked slot has just one strip with two meters.
        double leftDb (int slot) const    { return container.getSlot (slot)->getStrip (0)->getMeter (0)->getTargetDb(); }
        double rightDb (int slot) const   { return container.getSlot (slot)->getStrip (1)->getMeter (0)->getTargetDb(); }

        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        OfflineMeterClient meterClient;
        // Needs the meter client at construction, so it is declared after it and also destroyed
        // before it.
        ChannelStripContainer container { meterClient.client };
    };

    // One mic pair, eight optical and three DAW pairs: the slot counts in the tests follow from
    // these numbers.
    const juce::StringArray allPairs { "Mic 1/Mic 2", "OPT 1/2", "OPT 3/4", "OPT 5/6", "OPT 7/8", "OPT 9/10",
                                       "OPT 11/12", "OPT 13/14", "OPT 15/16", "DAW 1/2", "DAW 3/4", "DAW 5/6" };
}

TEST_F (ChannelStripContainerTest, MakesNoSlotUntilAMixIsSelectedThenOnePerPairSideBySide)
{
    EXPECT_EQ (container.getNumMixes(), 3);
    EXPECT_EQ (container.getNumSlots(), 0);
    EXPECT_EQ (container.getRequiredWidth(), 0);

    container.selectMix (1);
    EXPECT_EQ (slotTitles(), allPairs);
    EXPECT_EQ (container.getVisibleSlotCount(), 12);
    EXPECT_EQ (container.getRequiredWidth(), 12 * 338);

    for (int i = 0; i < container.getNumSlots(); ++i)
    {
        auto* slot = container.getSlot (i);
        EXPECT_EQ (slot->getBounds(), Rectangle<int> (i * 338, 0, 338, 600)) << i;
        EXPECT_EQ (slot->getStrip (0)->getMixIndex(), 1) << "strips wear the colour of mix 1";
    }

    // The pair names are the same in each mix, so the titles alone would not show that the faders
    // belong to the chosen one.
    const auto cueA = pairOf (mixOf (fixture, 1), "OPT 1/2");
    EXPECT_EQ (container.getSlot (1)->getStrip (0)->getFader()->getParameter(), parameterOf (channelOfPair (cueA, 0), "Vol"));
    EXPECT_EQ (container.getSlot (1)->getStrip (0)->getNumInputControls(), 1);

    // Narrower than the slots: the last ones get what is left.
    container.setSize (338 * 2 + 100, 600);
    // Two full slots take 676 px, which leaves 100 px for the third and none for the fourth.
    EXPECT_EQ (container.getSlot (2)->getBounds(), Rectangle<int> (676, 0, 100, 600));
    EXPECT_EQ (container.getSlot (3)->getBounds().getWidth(), 0);
}

TEST_F (ChannelStripContainerTest, IgnoresAMixIndexOutOfRange)
{
    container.selectMix (0);
    juce::Component::SafePointer<ChannelSlot> first (container.getSlot (0));

    // With three mixes the last valid index is 2, so 3 is the first one beyond it. Finding the
    // same slot object afterwards shows that nothing was rebuilt.
    for (const auto index : { -1, 3, 100 })
    {
        container.selectMix (index);
        EXPECT_EQ (container.getSlot (0), first.getComponent()) << index;
        EXPECT_EQ (container.getSelectedMix(), 0);
    }
}

TEST_F (ChannelStripContainerTest, HidesAGroupsSlotsAndKeepsItHiddenInOtherMixesAndAfterRebinding)
{
    container.selectMix (0);
    container.setSlotsVisible (optical, false);

    EXPECT_EQ (slotTitles (true), (juce::StringArray { "Mic 1/Mic 2", "DAW 1/2", "DAW 3/4", "DAW 5/6" }));
    EXPECT_EQ (container.getVisibleSlotCount(), 4);
    EXPECT_EQ (container.getRequiredWidth(), 4 * 338);
    EXPECT_FALSE (container.isGroupShown (optical));
    EXPECT_TRUE (container.isGroupShown (daw));

    container.setSize (container.getRequiredWidth(), 600);
    // Slot 9 is the first DAW pair and the second visible slot, so it moves up to x = 338. Slot 11
    // is the fourth visible one, at 3 * 338 = 1014.
    EXPECT_EQ (container.getSlot (9)->getBounds(), Rectangle<int> (338, 0, 338, 600)) << "visible slots close up";
    EXPECT_EQ (container.getSlot (11)->getBounds(), Rectangle<int> (3 * 338, 0, 338, 600));

    container.selectMix (2);
    EXPECT_EQ (slotTitles (true), (juce::StringArray { "Mic 1/Mic 2", "DAW 1/2", "DAW 3/4", "DAW 5/6" }));
    EXPECT_EQ (container.getNumSlots(), 12);

    // Binding the mixer again must keep both hidden groups: 12 slots less eight optical and one
    // mic leave three.
    container.setSlotsVisible (mic, false);
    container.setMixer (mixerOf (fixture), inputsOf (fixture), fixture.service);
    container.selectMix (0);
    EXPECT_EQ (slotTitles (true), (juce::StringArray { "DAW 1/2", "DAW 3/4", "DAW 5/6" }));
    EXPECT_EQ (container.getVisibleSlotCount(), 3);

    container.setSlotsVisible (optical, true);
    EXPECT_EQ (container.getVisibleSlotCount(), 11);
    EXPECT_TRUE (container.isGroupShown (optical));

    // Every group hidden: nothing to show, no width.
    container.setSlotsVisible (daw, false);
    // The mic group is still hidden from above, so this hides the last visible slots.
    container.setSlotsVisible (optical, false);
    EXPECT_EQ (container.getRequiredWidth(), 0);
}

TEST_F (ChannelStripContainerTest, HandsEachPairOfTheMixerGroupsLevelsToItsSlotInOrder)
{
    container.selectMix (0);
    container.setSlotsVisible (optical, false);

    // Slot 0 (Mic), slot 1 (hidden OPT 1/2), slot 2 (hidden OPT 3/4) and one odd value.
    deliverMixerLevels ({ 1000, 65535, 65535, 1000, 0, 65535, 65535 });
    // Slot i takes the values 2i and 2i + 1. Seven values fill slots 0 to 2; the seventh would be
    // the left level of slot 3 but has no partner.
    EXPECT_NEAR (leftDb (0), -36.3, 0.05);
    EXPECT_DOUBLE_EQ (rightDb (0), 0.0);
    EXPECT_DOUBLE_EQ (leftDb (1), 0.0) << "hidden slots take their pair too";
    EXPECT_NEAR (rightDb (1), -36.3, 0.05);
    EXPECT_DOUBLE_EQ (leftDb (2), -128.0);
    EXPECT_DOUBLE_EQ (leftDb (3), -128.0) << "the odd value goes nowhere";

    // More values than slots: the rest is ignored.
    std::vector<int> many (40, 65535);
    deliverMixerLevels (many);
    // Slot 11 takes values 22 and 23 of the 40, and the 16 after them have no slot.
    EXPECT_DOUBLE_EQ (rightDb (11), 0.0);

    // Another device's levels, and a group that is not a list, change nothing.
    deliverMixerLevels ({ 0, 0 }, 7);
    meterClient.deliver (1, 0, { levels ({ 0 }), levels ({ 0 }), juce::var (5) });
    EXPECT_DOUBLE_EQ (leftDb (0), 0.0);
}

TEST_F (ChannelStripContainerTest, AMixerOutsideADeviceOfAServerGetsSlotsButNoLevels)
{
    // A copy has no parent, so no device can be found above it to match with incoming levels. The
    // slots need only the nodes inside the mixer.
    auto copy = mixerOf (fixture).createCopy();
    container.setMixer (copy, inputsOf (fixture), fixture.service);
    container.selectMix (0);
    EXPECT_EQ (container.getNumSlots(), 12);

    deliverMixerLevels ({ 65535, 65535 });
    EXPECT_DOUBLE_EQ (leftDb (0), -128.0);
}

TEST_F (ChannelStripContainerTest, TogglesTheInputControlsOfEveryStripAndNewMixesShowThemAtOnce)
{
    // Without slots only the flag flips.
    container.toggleInputControls();
    EXPECT_TRUE (container.areInputControlsShown());
    container.toggleInputControls();
    EXPECT_FALSE (container.areInputControlsShown());

    container.selectMix (0);
    container.toggleInputControls();
    EXPECT_TRUE (container.areInputControlsShown());

    for (int i = 0; i < container.getNumSlots(); ++i)
    {
        EXPECT_TRUE (container.getSlot (i)->areInputControlsShown()) << i;
        EXPECT_TRUE (container.getSlot (i)->getStrip (0)->isAnimatingInputControls()) << i;
    }

    // A second press while the strips still animate: the flags flip back, the strips stay as the first press left them.
    container.toggleInputControls();
    EXPECT_FALSE (container.areInputControlsShown());
    EXPECT_FALSE (container.getSlot (0)->areInputControlsShown());
    EXPECT_TRUE (container.getSlot (0)->getStrip (0)->areInputControlsShown());

    // A third press turns the container's flag back to shown. The strips of the next mix are built
    // from that flag without animation, so their controls stand in the bottom band, from 470 to
    // 600, at once.
    container.toggleInputControls();
    container.selectMix (1);
    auto* strip = container.getSlot (0)->getStrip (0);
    EXPECT_TRUE (strip->areInputControlsShown());
    EXPECT_FALSE (strip->isAnimatingInputControls());
    EXPECT_TRUE (strip->getInputControls (0)->isVisible());
    EXPECT_EQ (strip->getInputControls (0)->getBounds(), Rectangle<int> (0, 470, 169, 130));
}

TEST_F (ChannelStripContainerTest, ClearsEverythingWhenTheDeviceGoesAndKeepsTheUsersChoices)
{
    // Each row takes the mixer out of reach at a different height of the tree, so the container
    // has to notice a node above the mixer leaving and not only the mixer itself.
    const struct { const char* what; std::function<void (FixtureDevice&)> leave; } departures[] {
        { "the Device", [] (FixtureDevice& f) { removeFromParent (f.device); } },
        { "the State",  [] (FixtureDevice& f) { removeFromParent (f.state); } },
        { "the Mixer",  [] (FixtureDevice& f) { removeFromParent (mixerOf (f)); } },
    };

    for (const auto& departure : departures)
    {
        SCOPED_TRACE (departure.what);
        // Each departure breaks up its tree, so each round loads a new one, while the same
        // container serves all rounds.
        auto device = loadFixtureDevice();
        container.setMixer (mixerOf (device), inputsOf (device), device.service);
        container.selectMix (0);
        container.setSlotsVisible (daw, false);
        juce::Component::SafePointer<ChannelSlot> slot (container.getSlot (0));

        departure.leave (device);

        EXPECT_EQ (slot, nullptr);
        EXPECT_EQ (container.getNumSlots(), 0);
        EXPECT_EQ (container.getNumChildComponents(), 0);
        EXPECT_EQ (container.getNumMixes(), 0);
        // With no mixer bound there is no valid index left, and the call does nothing.
        container.selectMix (0);
        EXPECT_EQ (container.getNumSlots(), 0);
        deliverMixerLevels ({ 65535, 65535 });   // nobody listens any more

        EXPECT_FALSE (container.isGroupShown (daw));
        // Restores the choice, so that the next round starts with the DAW group shown.
        container.setSlotsVisible (daw, true);
    }
}

TEST_F (ChannelStripContainerTest, InvalidTreesOrNoServiceClearTheContainer)
{
    container.selectMix (0);

    const struct { const char* what; juce::ValueTree mixer; shared::ValueModelServicePtr service; } rows[] {
        { "no mixer", {}, fixture.service },
        { "no service", mixerOf (fixture), nullptr },
    };

    for (const auto& row : rows)
    {
        // Filled again for each row; otherwise the second row would start with a container that is
        // already empty and prove nothing.
        container.setMixer (mixerOf (fixture), inputsOf (fixture), fixture.service);
        container.selectMix (0);
        ASSERT_EQ (container.getNumSlots(), 12) << row.what;

        container.setMixer (row.mixer, inputsOf (fixture), row.service);
        EXPECT_EQ (container.getNumSlots(), 0) << row.what;
        EXPECT_EQ (container.getNumMixes(), 0) << row.what;
    }

    // setDevice is given the state node alone and finds the mixer below it.
    container.setDevice (fixture.state, fixture.service);
    container.selectMix (2);
    EXPECT_EQ (container.getNumSlots(), 12);
    container.clear();
    EXPECT_EQ (container.getNumSlots(), 0);
}

TEST (ChannelStripContainer, StopsListeningToTheMeterClientWhenDestroyed)
{
    auto fixture = loadFixtureDevice();
    OfflineMeterClient meterClient;

    {
        // The inner block ends the container's life before that of the meter client, so the client
        // can deliver once more afterwards.
        ChannelStripContainer container (meterClient.client);
        container.setMixer (mixerOf (fixture), inputsOf (fixture), fixture.service);
        container.selectMix (0);
        meterClient.deliver (1, 0, { levels ({ 0 }), levels ({ 0 }), levels ({ 65535, 65535 }) });
        EXPECT_DOUBLE_EQ (container.getSlot (0)->getStrip (0)->getMeter (0)->getTargetDb(), 0.0);
    }

    // There is no result to compare: a container still registered would be called here after its
    // destruction. The delivery inside the block has shown that it was listening.
    meterClient.deliver (1, 0, { levels ({ 0 }), levels ({ 0 }), levels ({ 65535, 65535 }) });
}

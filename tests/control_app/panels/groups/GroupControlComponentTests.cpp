/*
 * Tests the row that controls a group of outputs as one: its mute and solo buttons, and the paste
 * of copied settings into each member. A test builds a row over the fixture device with a list of
 * members, acts on it and reads the result from the device's value trees, or writes to the trees
 * and reads the buttons. Clicks are posted as messages, so they take effect only once the queue is
 * pumped. Pastes go into the undo history each member has of its own, which shows what was written
 * as one step.
 */
#include "control_app/panels/groups/GroupControlComponent.h"
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "shared/gui/ComponentProperties.h"
#include "tests/control_app/panels/groups/GroupsTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tavra::test::groups;
namespace names = parameterNames;

namespace
{
    class GroupControlComponentTest : public ::testing::Test
    {
    protected:
        // Declared first, as the reference below and the rows that tests build use its trees.
        BoundFixture bound;
        tavra::test::FixtureDevice& fixture = bound.device;
        EqClipboard clipboard;

        std::unique_ptr<GroupControlComponent> makeRow (std::vector<int> members)
        {
            return std::make_unique<GroupControlComponent> ("FRONTS", 2, outputsOf (fixture), roomCorrectionOf (fixture),
                                                            fixture.service, members, &clipboard);
        }

        // triggerClick only posts the click, so without the pump the checks would run before the
        // button had acted. The assertion ends this helper only, not the test that calls it.
        static void click (juce::Button& button)
        {
            button.triggerClick();
            ASSERT_TRUE (tavra::test::pumpPostedMessages());
        }

        bool muted (int output) const   { return static_cast<bool> (valueOf (outputOf (fixture, output), names::mute)); }
        bool soloed (int output) const  { return static_cast<bool> (valueOf (outputOf (fixture, output), names::solo)); }

        /** Output and channel 1 copied with values of their own, band types included. */
        void copySourceWithValuesOfItsOwn()
        {
            const auto output = outputOf (fixture, 1);
            const auto channel = channelOf (fixture, 1);
            setValue (output, names::trim, -6.0);
            setValue (output, names::delay, 3.5);
            setValue (output, names::delayOn, 1);
            setValue (channel, names::crossover, 250);
            setValue (channel, names::crossoverOn, 1);

            // These values differ from the members' own, such as gain 0 and Q 2 in band 3, so a
            // pasted value can be told from one left alone. Band type 9 is there to show that
            // types are not pasted.
            for (const auto& band : channel)
            {
                setValue (band, names::bandType, 9);
                setValue (band, names::gain, -3.0);
                setValue (band, names::frequency, 1000);
                setValue (band, names::quality, 1.5);
            }

            clipboard.copyOutput (output);
            clipboard.copyChannel (channel);
        }

        juce::var bandValue (int output, int band, const juce::String& name) const
        {
            return valueOf (channelOf (fixture, output).getChildWithProperty (ids::index, band), name);
        }
    };
}

TEST_F (GroupControlComponentTest, MuteShowsOnOnlyWhileEveryMemberIsMutedAndMutesOrUnmutesThemAll)
{
    auto row = makeRow ({ 2, 3 });
    auto& mute = row->getMuteButton();
    // One muted member of two leaves the button off, and the click then mutes both. Flipping each
    // member by itself would have unmuted output 3.
    setValue (outputOf (fixture, 3), names::mute, 1);
    EXPECT_FALSE (mute.getToggleState());

    click (mute);
    EXPECT_TRUE (muted (2) && muted (3));
    EXPECT_TRUE (mute.getToggleState());

    click (mute);
    EXPECT_FALSE (muted (2) || muted (3));
    EXPECT_FALSE (mute.getToggleState());

    setValue (outputOf (fixture, 2), names::mute, 1);
    setValue (outputOf (fixture, 3), names::mute, 1);
    EXPECT_TRUE (mute.getToggleState());   // follows the device
}

TEST_F (GroupControlComponentTest, SoloActsOnTheMembersSoloAndLeavesMuteAlone)
{
    auto row = makeRow ({ 2, 3 });

    click (row->getSoloButton());

    EXPECT_TRUE (soloed (2) && soloed (3));
    EXPECT_TRUE (row->getSoloButton().getToggleState());
    EXPECT_FALSE (muted (2) || muted (3));
    EXPECT_FALSE (row->getMuteButton().getToggleState());
}

TEST_F (GroupControlComponentTest, HidesSoloWhenAMemberCannotBeSoloed)
{
    EXPECT_TRUE (makeRow ({ 2, 3 })->getSoloButton().isVisible());
    EXPECT_FALSE (makeRow ({ 2, 17 })->getSoloButton().isVisible());   // a headphone output has no solo
}

TEST_F (GroupControlComponentTest, PresentsItselfAndItsButtonsToAssistiveTechnology)
{
    auto row = makeRow ({ 2 });

    EXPECT_EQ (row->getTitle(), "FRONTS");
    // Kept from assistive technology, as the row's own title already gives the name and it would
    // be announced twice.
    EXPECT_FALSE (row->getNameLabel().isAccessible());
    EXPECT_EQ (row->getNameLabel().getName(), "Group Label");
    EXPECT_EQ (row->getMuteButton().getTitle(), "Mute");
    EXPECT_EQ (row->getSoloButton().getTitle(), "Solo");
    EXPECT_TRUE (row->getMuteButton().presentsAsToggle());
    EXPECT_EQ (shared::ui::getStyle (row->getSoloButton()), shared::ui::ButtonStyle::smallTextCircle);
}

TEST_F (GroupControlComponentTest, PutsTheNameLeftAndMuteAndSoloAtTheRightEnd)
{
    // At 200 wide the label takes 60 %, which is 120; S is the last 25, from 175, and M ends 10
    // before it, at 165. At 100 wide M has to end at 65 but the label reaches 60, so 5 remain.
    struct Case { int width; juce::Rectangle<int> label, mute, solo; };

    // A narrow row gives M only what is left after S and the gap.
    for (const auto& c : { Case { 200, { 0, 0, 120, 25 }, { 140, 0, 25, 25 }, { 175, 0, 25, 25 } },
                           Case { 100, { 0, 0, 60, 25 }, { 60, 0, 5, 25 }, { 75, 0, 25, 25 } } })
    {
        auto row = makeRow ({ 2 });
        row->setBounds (0, 0, c.width, 25);
        EXPECT_EQ (row->getNameLabel().getBounds(), c.label) << c.width;
        EXPECT_EQ (row->getSoloButton().getBounds(), c.solo) << c.width;
        EXPECT_EQ (row->getMuteButton().getBounds(), c.mute) << c.width;
    }
}

TEST_F (GroupControlComponentTest, PastesAllIntoEachMemberAsOneUndoStepOfItsOwnHistory)
{
    copySourceWithValuesOfItsOwn();
    auto row = makeRow ({ 2, 3 });

    row->pasteToGroup (static_cast<int> (EqClipboard::PasteType::all));

    for (const auto member : { 2, 3 })
    {
        const auto output = outputOf (fixture, member);
        const auto channel = channelOf (fixture, member);
        EXPECT_EQ ((double) valueOf (output, names::trim), -6.0) << member;
        EXPECT_EQ ((double) valueOf (output, names::delay), 3.5) << member;
        EXPECT_EQ ((int) valueOf (output, names::delayOn), 1) << member;
        EXPECT_EQ ((int) valueOf (channel, names::crossover), 250) << member;
        EXPECT_EQ ((int) valueOf (channel, names::crossoverOn), 1) << member;

        for (const auto band : { 0, 7, 15, 17, 18 })
        {
            EXPECT_EQ ((double) bandValue (member, band, names::gain), -3.0) << member << " " << band;
            EXPECT_EQ ((int) bandValue (member, band, names::frequency), 1000) << member << " " << band;
            EXPECT_NE ((int) bandValue (member, band, names::bandType), 9) << member << " " << band;
        }
    }

    // Q is pasted where the band lets it be edited.
    EXPECT_EQ ((double) bandValue (2, 3, names::quality), 1.5);
    // Band 17 takes the gain and the frequency but keeps its own Q.
    EXPECT_NE ((double) bandValue (2, 17, names::quality), 1.5);

    // A single undo on output 2 brings back output, crossover and band values alike and leaves
    // nothing more to undo, so the paste was one step. Output 3 keeps its -6 dB, as its history is
    // separate.
    UndoManagerRegistry::getUndoManager (2)->undo();

    EXPECT_EQ ((double) valueOf (outputOf (fixture, 2), names::trim), 0.0);
    EXPECT_EQ ((int) valueOf (channelOf (fixture, 2), names::crossover), 100);
    EXPECT_EQ ((double) bandValue (2, 3, names::gain), 0.0);
    EXPECT_EQ ((double) bandValue (2, 3, names::quality), 2.0);
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 3), names::trim), -6.0);
    EXPECT_FALSE (UndoManagerRegistry::getUndoManager (2)->canUndo());
}

TEST_F (GroupControlComponentTest, PastesNoEqIntoAMemberInCoefficientModeAndEqAloneTouchesNoTrimOrDelay)
{
    copySourceWithValuesOfItsOwn();
    // Member 3 is now in coefficient mode, so its bands must stay as they were, such as band 3 at
    // gain 0 and frequency 400, while member 2 takes the paste.
    setValue (channelOf (fixture, 3), names::coefficientMode, 1);
    auto row = makeRow ({ 2, 3 });

    row->pasteToGroup (static_cast<int> (EqClipboard::PasteType::eq));

    EXPECT_EQ ((double) bandValue (2, 3, names::gain), -3.0);
    EXPECT_EQ ((double) bandValue (3, 3, names::gain), 0.0);
    EXPECT_EQ ((int) bandValue (3, 3, names::frequency), 400);

    // The copied output is on the clipboard too, with trim -6.0 and delay 3.5, so it is the paste
    // type alone that keeps these at 0.
    for (const auto member : { 2, 3 })
    {
        EXPECT_EQ ((double) valueOf (outputOf (fixture, member), names::trim), 0.0) << member;
        EXPECT_EQ ((double) valueOf (outputOf (fixture, member), names::delay), 0.0) << member;
    }
}

TEST_F (GroupControlComponentTest, PastesOnlyWhatTheClipboardHolds)
{
    auto row = makeRow ({ 2 });

    row->pasteToGroup (static_cast<int> (EqClipboard::PasteType::all));   // nothing copied yet
    // An empty clipboard must not leave a step behind, or the user would have an undo that changes
    // nothing.
    EXPECT_FALSE (UndoManagerRegistry::getUndoManager (2)->canUndo());

    // No channel is copied, so there is no EQ to paste either, and output 2 must again be left
    // without a step.
    clipboard.copyOutput (outputOf (fixture, 17));   // a headphone output: no trim, no delay
    row->pasteToGroup (static_cast<int> (EqClipboard::PasteType::all));
    EXPECT_FALSE (UndoManagerRegistry::getUndoManager (2)->canUndo());
}

/*
 * Checks how a channel slot turns one pair of mixer channels into strips: two mono strips side by
 * side while "StereoLink" is 0 or missing, one stereo strip over the full width while it is 1. The
 * tests change the value tree or click the link button, and the slot swaps its strips before that
 * call returns. Replaced strips live on as outgoing ones until the slide ends. No test waits for
 * that: calling timerCallback by hand stands for the end of the slide, so animation targets have
 * to be checked before it.
 */
#include "control_app/panels/mixer/ChannelSlot.h"
#include "control_app/panels/mixer/MonoChannelStrip.h"
#include "control_app/panels/mixer/StereoChannelStrip.h"
#include "shared/gui/TeskLightLookAndFeel.h"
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
    struct ChannelSlotTest : ::testing::Test
    {
        // The order of these members matters: the scoped default needs the look and feel, the mix
        // comes from the fixture and the pair from the mix. Destruction runs backwards, so the
        // scoped object goes before the look and feel it refers to.
        shared::ui::TeskLightLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree mix = mixOf (fixture, 0);
        juce::ValueTree micPair = pairOf (mix, "Mic 1/Mic 2");

        std::unique_ptr<ChannelSlot> makeSlot (const juce::ValueTree& pair, const juce::ValueTree& inputs)
        {
            auto slot = std::make_unique<ChannelSlot> (pair, inputs, fixture.service, 0);
            slot->setSize (slotWidth, 600);
            return slot;
        }

        // Twice the 169 px of a mono strip.
        static constexpr int slotWidth = 338;
    };

    // Both checks give false for a null strip too.
    bool isMono (ChannelStripComponentBuilder* strip)     { return dynamic_cast<MonoChannelStrip*> (strip) != nullptr; }
    bool isStereo (ChannelStripComponentBuilder* strip)   { return dynamic_cast<StereoChannelStrip*> (strip) != nullptr; }
}

TEST_F (ChannelSlotTest, ShowsAnUnlinkedPairAsTwoMonoStripsWithTheirInputsAndTheStereoLinkButtonBetween)
{
    auto slot = makeSlot (micPair, inputsOf (fixture));

    EXPECT_EQ (slot->getTitle(), "Mic 1/Mic 2");
    EXPECT_EQ (slot->getGroupIndex(), 1);
    EXPECT_EQ (slot->getInputNodes(), (juce::Array<juce::ValueTree> { inputOf (fixture, 0), inputOf (fixture, 1) }));

    ASSERT_EQ (slot->getNumStrips(), 2);
    for (int i = 0; i < 2; ++i)
    {
        auto* strip = slot->getStrip (i);
        EXPECT_TRUE (isMono (strip));
        // Value trees compare equal only if they refer to the same node; a copy with the same
        // contents would fail here.
        EXPECT_EQ (strip->getFader()->getParameter(), parameterOf (channelOfPair (micPair, i), "Vol"));
        EXPECT_EQ (strip->getBounds(), Rectangle<int> (i * 169, 0, 169, 600));
        ASSERT_EQ (strip->getNumInputControls(), 1);
        EXPECT_EQ (strip->getInputControls (0)->getGainKnob()->getParameter(), parameterOf (inputOf (fixture, i), "G"));
    }

    auto& link = slot->getStereoLinkButton();
    EXPECT_EQ (link.getParameter(), parameterOf (micPair, "StereoLink"));
    EXPECT_EQ (link.getButtonText(), "MONO");
    EXPECT_EQ (link.getTitle(), "Stereo Link");
    // The button's centre is at 128 + 82 / 2 = 169, right on the seam between the two strips.
    EXPECT_EQ (link.getBounds(), Rectangle<int> (128, 279, 82, 32));
    EXPECT_EQ (slot->getIndexOfChildComponent (&link), slot->getNumChildComponents() - 1) << "in front of the strips";

    // The light scheme's link colour would hide the white text: it is darkened.
    const auto background = lookAndFeel.findColour (shared::ui::stereoLinkColourId);
    EXPECT_EQ (link.findColour (juce::TextButton::buttonColourId), background);
    EXPECT_GE (shared::ui::contrastRatio (link.findColour (juce::TextButton::textColourOffId), background), shared::ui::legibleContrast);
}

TEST_F (ChannelSlotTest, GivesEachChannelTheInputOfItsIndexAndShiftsWhenTheFirstIsMissing)
{
    auto inputs = inputsOf (fixture);
    // The inputs tree fetched above refers to the same nodes as the fixture, so it loses this
    // child as well.
    removeFromParent (inputOf (fixture, 0));
    auto slot = makeSlot (micPair, inputs);

    EXPECT_EQ (slot->getInputNodes(), (juce::Array<juce::ValueTree> { inputOf (fixture, 1) }));
    EXPECT_EQ (slot->getStrip (0)->getNumInputControls(), 1);
    // Strips take the remaining inputs in order: with input 0 gone, input 1 moves up to the first
    // strip and the second strip gets none.
    EXPECT_EQ (slot->getStrip (0)->getInputControls (0)->getGainKnob()->getParameter(), parameterOf (inputOf (fixture, 1), "G"));
    EXPECT_EQ (slot->getStrip (1)->getNumInputControls(), 0);

    // The DAW pairs have no hardware inputs.
    auto daw = makeSlot (pairOf (mix, "DAW 1/2"), inputs);
    EXPECT_TRUE (daw->getInputNodes().isEmpty());
    EXPECT_EQ (daw->getStrip (0)->getNumInputControls(), 0);
}

TEST_F (ChannelSlotTest, APairWithoutStereoLinkShowsMonoStripsAndAnUnboundButton)
{
    removeFromParent (parameterOf (micPair, "StereoLink"));
    auto slot = makeSlot (micPair, inputsOf (fixture));

    EXPECT_EQ (slot->getNumStrips(), 2);
    EXPECT_FALSE (slot->getStereoLinkButton().getParameter().isValid());
    // Without a parameter behind the button the click has nothing to write, so the strips stay and
    // no slide begins.
    clickWith (slot->getStereoLinkButton());
    EXPECT_EQ (slot->getNumStrips(), 2);
    EXPECT_EQ (slot->getNumOutgoingStrips(), 0);
}

TEST_F (ChannelSlotTest, ALinkedPairShowsOneStereoStripWithBothInputs)
{
    setValue (micPair, "StereoLink", 1);
    auto slot = makeSlot (micPair, inputsOf (fixture));

    ASSERT_EQ (slot->getNumStrips(), 1);
    auto* strip = slot->getStrip (0);
    EXPECT_TRUE (isStereo (strip));
    EXPECT_EQ (strip->getBounds(), Rectangle<int> (0, 0, 338, 600));
    EXPECT_EQ (strip->getNumInputControls(), 2);
    EXPECT_EQ (slot->getStereoLinkButton().getButtonText(), "STEREO");
}

TEST_F (ChannelSlotTest, LinkingSlidesTheMonoStripsOutSidewaysBehindWhichTheStereoStripWaits)
{
    auto slot = makeSlot (micPair, inputsOf (fixture));
    slot->setInputControlsShown (true, false);
    // The slot deletes these strips itself later on. A SafePointer turns null at that moment,
    // where a plain pointer would dangle.
    juce::Component::SafePointer<juce::Component> left (slot->getStrip (0)), right (slot->getStrip (1));

    clickWith (slot->getStereoLinkButton());
    EXPECT_EQ ((int) valueOf (micPair, "StereoLink"), 1);

    ASSERT_EQ (slot->getNumStrips(), 1);
    auto* stereo = slot->getStrip (0);
    EXPECT_TRUE (isStereo (stereo));
    EXPECT_EQ (stereo->getBounds(), Rectangle<int> (0, 0, 338, 600));
    EXPECT_EQ (slot->getIndexOfChildComponent (stereo), 0) << "behind the outgoing strips";
    EXPECT_TRUE (stereo->areInputControlsShown()) << "the slot's flag, without animation";
    EXPECT_FALSE (stereo->isAnimatingInputControls());

    ASSERT_EQ (slot->getNumOutgoingStrips(), 2);
    // Both strips end just outside the slot: the left one at minus its own width, -169, and the
    // right one at the slot's width, 338.
    EXPECT_EQ (slot->getAnimator().getComponentDestination (left), Rectangle<int> (-169, 0, 169, 600));
    EXPECT_EQ (slot->getAnimator().getComponentDestination (right), Rectangle<int> (338, 0, 169, 600));
    EXPECT_EQ (left->getParentComponent(), slot.get());
    EXPECT_EQ (slot->getIndexOfChildComponent (&slot->getStereoLinkButton()), slot->getNumChildComponents() - 1);
    EXPECT_TRUE (slot->isTimerRunning());
    EXPECT_EQ (slot->getTimerInterval(), ChannelSlot::slideEndMs);

    // The callback deletes the outgoing strips and stops the timer, however far the animator has
    // moved them.
    slot->timerCallback();
    EXPECT_EQ (left, nullptr);
    EXPECT_EQ (right, nullptr);
    EXPECT_EQ (slot->getNumOutgoingStrips(), 0);
    EXPECT_FALSE (slot->isTimerRunning());
}

TEST_F (ChannelSlotTest, UnlinkingSlidesTheMonoStripsInFromBothSides)
{
    setValue (micPair, "StereoLink", 1);
    auto slot = makeSlot (micPair, inputsOf (fixture));

    // Another client or the device unlinks.
    setValue (micPair, "StereoLink", 0);

    ASSERT_EQ (slot->getNumStrips(), 2);
    ASSERT_EQ (slot->getNumOutgoingStrips(), 1);
    auto* left = slot->getStrip (0);
    auto* right = slot->getStrip (1);
    // The new strips start at the same places outside the slot to which linking sends them, then
    // move in over the outgoing stereo strip.
    EXPECT_EQ (left->getBounds(), Rectangle<int> (-169, 0, 169, 600));
    EXPECT_EQ (right->getBounds(), Rectangle<int> (338, 0, 169, 600));
    EXPECT_EQ (slot->getAnimator().getComponentDestination (left), Rectangle<int> (0, 0, 169, 600));
    EXPECT_EQ (slot->getAnimator().getComponentDestination (right), Rectangle<int> (169, 0, 169, 600));
    EXPECT_GT (slot->getIndexOfChildComponent (right), slot->getIndexOfChildComponent (slot->getOutgoingStrip (0)));

    // The callback sets the final bounds itself instead of relying on the animator. Three children
    // remain: two mono strips and the link button.
    slot->timerCallback();
    EXPECT_EQ (left->getBounds(), Rectangle<int> (0, 0, 169, 600));
    EXPECT_EQ (right->getBounds(), Rectangle<int> (169, 0, 169, 600));
    EXPECT_EQ (slot->getNumChildComponents(), 3);
}

TEST_F (ChannelSlotTest, ASecondChangeDuringTheSlideDropsTheFirstChangesOutgoingStrips)
{
    auto slot = makeSlot (micPair, inputsOf (fixture));
    juce::Component::SafePointer<juce::Component> firstMono (slot->getStrip (0));

    setValue (micPair, "StereoLink", 1);
    juce::Component::SafePointer<juce::Component> stereo (slot->getStrip (0));
    // The first mono strip has been replaced but is still sliding out, so it must be alive here.
    ASSERT_NE (firstMono, nullptr);

    setValue (micPair, "StereoLink", 0);
    // The second change deletes the strips of the first at once, without waiting for the timer, so
    // only the stereo strip is left on its way out.
    EXPECT_EQ (firstMono, nullptr);
    ASSERT_EQ (slot->getNumOutgoingStrips(), 1);
    EXPECT_EQ (slot->getOutgoingStrip (0), stereo.getComponent());
    EXPECT_EQ (slot->getNumStrips(), 2);

    slot->timerCallback();
    EXPECT_EQ (stereo, nullptr);
}

TEST_F (ChannelSlotTest, FeedsTheFirstMeterLeftAndEveryOtherRight)
{
    auto mono = makeSlot (micPair, inputsOf (fixture));
    mono->setMeterLevels (1000, 65535);
    // 20 * log10 (1000 / 65535) is about -36.3 dB, and the full scale of 65535 is 0 dB. While the
    // pair is unlinked, the left level goes to the first strip's meter and the right level to the
    // second strip's.
    EXPECT_NEAR (mono->getStrip (0)->getMeter (0)->getTargetDb(), -36.3, 0.05);
    EXPECT_DOUBLE_EQ (mono->getStrip (1)->getMeter (0)->getTargetDb(), 0.0);

    setValue (micPair, "StereoLink", 1);
    auto* stereo = mono->getStrip (0);
    mono->setMeterLevels (65535, 0);
    EXPECT_DOUBLE_EQ (stereo->getMeter (0)->getTargetDb(), 0.0);
    // A level of 0 has no logarithm; it reads as -128 dB.
    EXPECT_DOUBLE_EQ (stereo->getMeter (1)->getTargetDb(), -128.0);
}

TEST_F (ChannelSlotTest, PassesTheInputControlsFlagToItsStripsOnlyWhenItChanges)
{
    auto slot = makeSlot (micPair, inputsOf (fixture));
    slot->setInputControlsShown (true, true);
    EXPECT_TRUE (slot->areInputControlsShown());

    for (int i = 0; i < slot->getNumStrips(); ++i)
    {
        EXPECT_TRUE (slot->getStrip (i)->areInputControlsShown());
        EXPECT_TRUE (slot->getStrip (i)->isAnimatingInputControls());
        // Ends the running animation, so that one seen after the repeated call below could only
        // have been started by that call.
        finishInputControlsAnimation (*slot->getStrip (i));
        EXPECT_TRUE (slot->getStrip (i)->getInputControls (0)->isVisible());
    }

    slot->setInputControlsShown (true, true);
    EXPECT_FALSE (slot->getStrip (0)->isAnimatingInputControls());
}

TEST_F (ChannelSlotTest, FocusingTheSlotCentresItInItsViewport)
{
    juce::Viewport viewport;
    juce::Component row;
    row.setSize (338 * 4, 600);
    // The false leaves ownership with the test: the viewport must not delete a component that
    // lives on the stack.
    viewport.setViewedComponent (&row, false);
    viewport.setSize (500, 600);

    auto slot = makeSlot (micPair, inputsOf (fixture));
    slot->setTopLeftPosition (338 * 2, 0);
    row.addAndMakeVisible (*slot);

    const auto handler = slot->createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), "Mic 1/Mic 2");
    EXPECT_TRUE (handler->getCurrentState().isAccessibleOffscreen());

    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::focus));
    // The slot's centre is at 676 + 169 = 845, and half the 500 px view to the left of it is 595.
    // The row is 1352 px wide, so the view can scroll as far as 852 and no limit distorts the
    // result.
    EXPECT_EQ (viewport.getViewPositionX(), 338 * 2 + 169 - 250);
}

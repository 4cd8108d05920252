/*
 * Checks single channel strips, mono and stereo: which parameter each control is bound to, the
 * colour of the mix, the layout in pixels, and the animation that makes room for the input
 * controls. Strips are built straight from nodes of the fixture's value tree, and values pass
 * through that tree in both directions. The layout depends on the size, the inputs added and the
 * shown flag. The animation runs in steps that a timer ends; the tests call timerCallback
 * themselves, so each call stands for one step that has run its time.
 */
#include "control_app/panels/mixer/MonoChannelStrip.h"
#include "control_app/panels/mixer/StereoChannelStrip.h"
#include "control_app/panels/mixer/StripButtonColours.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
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
    struct ChannelStripTest : ::testing::Test
    {
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree micPair = pairOf (mixOf (fixture, 0), "Mic 1/Mic 2");
        juce::ValueTree mic1 = channelOfPair (micPair, 0);
        juce::ValueTree mic2 = channelOfPair (micPair, 1);
    };

    // Null or a control of another kind gives an invalid tree, which does not equal a real
    // parameter, so a wrong control fails the comparison.
    juce::ValueTree parameterBoundTo (juce::Component* control)
    {
        if (auto* slider = dynamic_cast<ParameterSlider*> (control))
            return slider->getParameter();

        if (auto* button = dynamic_cast<ParameterTextButton*> (control))
            return button->getParameter();

        return {};
    }
}

TEST_F (ChannelStripTest, AMonoStripBindsItsControlsToItsChannelAndWearsTheColourOfItsMix)
{
    // Mix 1 has a colour of its own. With mix 0 the colour check at the end would also pass on the
    // fallback used for unknown mixes.
    auto strip = buildMonoStrip (mic1, fixture.service, 1);

    EXPECT_EQ (strip->getNumChannels(), 1);
    EXPECT_EQ (strip->getTitle(), "Mic 1");
    EXPECT_EQ (strip->getNameLabel().getText(), "Mic 1");
    EXPECT_TRUE (strip->getNameLabel().isVisible());
    EXPECT_EQ (strip->getNameLabel().getParentComponent(), strip.get());

    const struct { const char* what; juce::Component* control; const char* parameter; const char* title; } controls[] {
        { "fader", strip->getFader(),      "Vol",  "Fader" },
        { "pan",   strip->getPanKnob (0),  "Pan",  "Pan" },
        { "solo",  strip->getSoloButton(), "Solo", "Solo" },
        { "mute",  strip->getMuteButton(), "Mute", "Mute" },
    };

    for (const auto& row : controls)
    {
        ASSERT_NE (row.control, nullptr) << row.what;
        EXPECT_EQ (parameterBoundTo (row.control), parameterOf (mic1, row.parameter)) << row.what;
        EXPECT_EQ (row.control->getTitle(), row.title) << row.what;
        EXPECT_EQ (row.control->getParentComponent(), strip.get()) << row.what;
    }

    EXPECT_EQ (strip->getNumPanKnobs(), 1);
    EXPECT_EQ (strip->getSoloButton()->getButtonText(), "S");
    EXPECT_EQ (strip->getMuteButton()->getButtonText(), "M");
    EXPECT_EQ (strip->getFader()->getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (shared::ui::getArcMode (*strip->getPanKnob (0)), shared::ui::KnobArcMode::fromTop);
    EXPECT_EQ (strip->getPanKnob (0)->getTextBoxPosition(), juce::Slider::NoTextBox);

    ASSERT_EQ (strip->getNumMeters(), 1);
    EXPECT_EQ (strip->getMeter (0)->getMeterName(), "");
    EXPECT_EQ (strip->getMeter (0)->getIndex(), 0);

    EXPECT_TRUE (strip->hasStripColour());
    EXPECT_EQ (strip->getStripColour(), lookAndFeel.findColour (shared::ui::cueMixAColourId));
}

TEST_F (ChannelStripTest, AStereoStripBindsTheFirstChannelsFaderSoloAndMuteAndAPanKnobPerChannel)
{
    auto strip = buildStereoStrip (micPair, fixture.service, 0);

    EXPECT_EQ (strip->getNumChannels(), 2);
    EXPECT_EQ (strip->getNameLabel().getText(), "Mic 1/Mic 2");
    // One fader, one solo and one mute serve the pair, and all three hang on the first channel's
    // parameters. Only pan is bound per channel.
    EXPECT_EQ (strip->getFader()->getParameter(), parameterOf (mic1, "Vol"));
    EXPECT_EQ (strip->getSoloButton()->getParameter(), parameterOf (mic1, "Solo"));
    EXPECT_EQ (strip->getMuteButton()->getParameter(), parameterOf (mic1, "Mute"));

    ASSERT_EQ (strip->getNumPanKnobs(), 2);
    EXPECT_EQ (strip->getPanKnob (0)->getParameter(), parameterOf (mic1, "Pan"));
    EXPECT_EQ (strip->getPanKnob (0)->getTitle(), "Left Pan");
    EXPECT_EQ (strip->getPanKnob (1)->getParameter(), parameterOf (mic2, "Pan"));
    EXPECT_EQ (strip->getPanKnob (1)->getTitle(), "Right Pan");

    ASSERT_EQ (strip->getNumMeters(), 2);
    EXPECT_EQ (strip->getMeter (0)->getMeterName(), "Left");
    EXPECT_EQ (strip->getMeter (1)->getMeterName(), "Right");
    EXPECT_EQ (strip->getMeter (1)->getIndex(), 1);

    // A second channel without "Pan" leaves one knob, the left one.
    removeFromParent (parameterOf (mic2, "Pan"));
    auto onePan = buildStereoStrip (micPair, fixture.service, 0);
    ASSERT_EQ (onePan->getNumPanKnobs(), 1);
    EXPECT_EQ (onePan->getPanKnob (0)->getTitle(), "Left Pan");
}

TEST_F (ChannelStripTest, WearsTheColourOfItsMixAndANamelessChannelGetsTheMainColourOnlyOnALookAndFeelChange)
{
    // Mixes 0 to 2 have a colour each. An index outside that range gets the main colour, yet the
    // strip still reports the index it was given, 3 or -1.
    const struct { int mix; int colourId; } table[] {
        { 0, shared::ui::mainMixColourId }, { 1, shared::ui::cueMixAColourId }, { 2, shared::ui::cueMixBColourId },
        { 3, shared::ui::mainMixColourId }, { -1, shared::ui::mainMixColourId },
    };

    for (const auto& row : table)
    {
        auto strip = buildMonoStrip (mic1, fixture.service, row.mix);
        EXPECT_EQ (strip->getStripColour(), lookAndFeel.findColour (row.colourId)) << "mix " << row.mix;
        EXPECT_EQ (strip->getMixIndex(), row.mix);
    }

    mic1.removeProperty (ids::name, nullptr);
    auto nameless = buildMonoStrip (mic1, fixture.service, 2);
    EXPECT_FALSE (nameless->hasStripColour());
    EXPECT_TRUE (nameless->getStripColour().isTransparent());
    EXPECT_EQ (nameless->getNameLabel().getParentComponent(), nullptr);
    // The 2 passed to the builder is not kept for a channel without a name: the index stays at -1
    // and no colour is set.
    EXPECT_EQ (nameless->getMixIndex(), -1);

    // The look and feel change looks the colour up again for index -1, which falls back to the
    // main colour just as in the table above.
    nameless->sendLookAndFeelChange();
    EXPECT_EQ (nameless->getStripColour(), lookAndFeel.findColour (shared::ui::mainMixColourId));
}

TEST_F (ChannelStripTest, AFaderMoveWritesVolThroughTheValueModelAndFollowsTheDevice)
{
    auto strip = buildMonoStrip (mic1, fixture.service, 0);
    auto volume = parameterOf (mic1, "Vol");
    // The parameter's key leads to its value model, which knows the values the parameter may take.
    const auto model = fixture.service->getValueModel ((int) volume[ids::key]);
    ASSERT_NE (model, nullptr);

    // The model turns -12.34 into the nearest tenth, -12.3, before it reaches the tree. With the
    // synchronous notification the value is written when setValue returns, so no messages need
    // pumping.
    strip->getFader()->setValue (-12.34, juce::sendNotificationSync);
    EXPECT_EQ (volume[ids::value], model->constrain (-12.34));
    EXPECT_NEAR ((double) volume[ids::value], -12.3, 1.0e-9);

    // The other direction: a change made in the tree, as the device would cause it, moves the
    // fader.
    volume.setProperty (ids::value, -40.0, nullptr);
    EXPECT_EQ (strip->getFader()->getValue(), -40.0);

    clickWith (*strip->getMuteButton());
    EXPECT_EQ ((int) valueOf (mic1, "Mute"), 1);
}

TEST_F (ChannelStripTest, LetsGoOfAParameterThatLeavesTheTree)
{
    auto strip = buildMonoStrip (mic1, fixture.service, 0);
    // Neither value is the one the controls fall back to, so the return to 0 and to off can be
    // seen below.
    setValue (mic1, "Vol", -30.0);
    setValue (mic1, "Solo", 1);
    ASSERT_TRUE (strip->getSoloButton()->getToggleState());

    // The channel is removed, not its parameters, which stay attached to it. The controls must
    // therefore notice that a node above their parameter has left.
    removeFromParent (mic1);

    EXPECT_FALSE (strip->getFader()->getParameter().isValid());
    EXPECT_EQ (strip->getFader()->getValue(), 0.0);
    EXPECT_FALSE (strip->getSoloButton()->getParameter().isValid());
    EXPECT_FALSE (strip->getSoloButton()->getToggleState());
    EXPECT_FALSE (strip->getPanKnob (0)->getParameter().isValid());
}

namespace
{
    /** Where a strip's controls stand at a size, with the input controls shown or hidden. */
    struct LayoutCase
    {
        const char* what;
        bool stereo;
        int width, height;
        // When this is false, only the controls' invisibility is checked and the rectangle in
        // inputControls is not compared.
        bool shown;
        Rectangle<int> solo, mute, fader;
        std::vector<Rectangle<int>> meters, pans;
        Rectangle<int> inputControls;   // the first one
    };

    const std::vector<LayoutCase>& layoutCases()
    {
        // At height 600 the fader starts at 408. With the controls hidden it ends 86 px above the
        // bottom (408 + 106 = 514), with them shown 143 px above it (408 + 49 = 457), which clears
        // the controls' band from 470 to 600. Each pan knob is centred in its channel's width:
        // (200 - 110) / 2 = 45, (169 - 110) / 2 = 29 after cutting the half pixel, and 169 + 29 =
        // 198 for the second channel.
        static const std::vector<LayoutCase> all {
            { "mono 200 hidden", false, 200, 600, false, { 32, 329, 47, 47 }, { 120, 329, 47, 47 }, { 86, 408, 114, 106 },
              { { 16, 408, 35, 106 } }, { { 45, 149, 110, 110 } }, {} },
            { "mono 200 shown", false, 200, 600, true, { 32, 329, 47, 47 }, { 120, 329, 47, 47 }, { 86, 408, 114, 49 },
              { { 16, 408, 35, 49 } }, { { 45, 149, 110, 110 } }, { 0, 470, 100, 130 } },
            { "mono 169 hidden", false, 169, 600, false, { 24, 329, 47, 47 }, { 97, 329, 47, 47 }, { 71, 408, 98, 106 },
              { { 16, 408, 35, 106 } }, { { 29, 149, 110, 110 } }, {} },
            { "stereo 338 hidden", true, 338, 600, false, { 103, 329, 47, 47 }, { 188, 329, 47, 47 }, { 197, 408, 90, 106 },
              { { 83, 408, 35, 106 }, { 118, 408, 35, 106 } }, { { 29, 149, 110, 110 }, { 198, 149, 110, 110 } }, {} },
            { "stereo 338 shown", true, 338, 600, true, { 103, 329, 47, 47 }, { 188, 329, 47, 47 }, { 197, 408, 90, 49 },
              { { 83, 408, 35, 49 }, { 118, 408, 35, 49 } }, { { 29, 149, 110, 110 }, { 198, 149, 110, 110 } }, { 0, 470, 169, 130 } },
            // Too short for its rows: everything below the pan row is squeezed to nothing, never negative.
            { "stereo 338 x 300", true, 338, 300, false, { 126, 300, 0, 0 }, { 211, 300, 0, 0 }, { 197, 300, 90, 0 },
              { { 83, 300, 35, 0 }, { 118, 300, 35, 0 } }, { { 29, 149, 110, 110 }, { 198, 149, 110, 110 } }, {} },
        };
        return all;
    }
}

TEST_F (ChannelStripTest, LaysOutItsRowsByTheNumbers)
{
    for (const auto& row : layoutCases())
    {
        SCOPED_TRACE (row.what);
        // Each row gets its own fixture, so that no row sees nodes another one has worked on.
        auto fresh = loadFixtureDevice();
        const auto pair = pairOf (mixOf (fresh, 0), "Mic 1/Mic 2");
        std::unique_ptr<ChannelStripComponentBuilder> strip;

        if (row.stereo)
            strip = buildStereoStrip (pair, fresh.service, 0);
        else
            strip = buildMonoStrip (channelOfPair (pair, 0), fresh.service, 0);

        // The source row holds a source control per input; two inputs to see how they share it.
        strip->addInputControls (inputOf (fresh, 0), fresh.service, 0);
        // The mono strip gets two inputs as well. The input controls share the width in the same
        // way as the source controls: 200 / 2 = 100 and 338 / 2 = 169 in the table.
        strip->addInputControls (inputOf (fresh, 1), fresh.service, 1);
        strip->setInputControlsShown (row.shown, false);
        // The size comes last, because the layout it sets off has to know the inputs and the flag
        // already.
        strip->setSize (row.width, row.height);

        EXPECT_EQ (strip->getNameLabel().getBounds(), Rectangle<int> (0, 0, row.width, 80));
        // At height 300 this row would start at 329, below the strip, so it is held at 300 with no
        // height. The buttons are square, so their width goes too and they shrink onto their
        // centre: 103 + 47 / 2 = 126.
        EXPECT_EQ (strip->getSoloButton()->getBounds(), row.solo);
        EXPECT_EQ (strip->getMuteButton()->getBounds(), row.mute);
        EXPECT_EQ (strip->getFader()->getBounds(), row.fader);

        ASSERT_EQ (strip->getNumMeters(), (int) row.meters.size());
        for (int i = 0; i < (int) row.meters.size(); ++i)
            EXPECT_EQ (strip->getMeter (i)->getBounds(), row.meters[(size_t) i]) << "meter " << i;

        ASSERT_EQ (strip->getNumPanKnobs(), (int) row.pans.size());
        for (int i = 0; i < (int) row.pans.size(); ++i)
            EXPECT_EQ (strip->getPanKnob (i)->getBounds(), row.pans[(size_t) i]) << "pan " << i;

        // The two inputs' source controls share the row, their two buttons each half of theirs.
        const auto sourceWidth = row.width / 2;

        for (int i = 0; i < 2; ++i)
        {
            auto* source = strip->getSourceControls (i);
            EXPECT_EQ (source->getBounds(), Rectangle<int> (i * sourceWidth, 80, sourceWidth, 47)) << "source " << i;
            // The polarity button takes the right half. At width 169 the divisions cut to 84 and
            // then 42, so the last pixel of the row stays unused.
            EXPECT_EQ (source->getPolarityButton().getBounds(), Rectangle<int> (sourceWidth / 2, 0, sourceWidth / 2, 47));
        }

        if (row.shown)
            EXPECT_EQ (strip->getInputControls (0)->getBounds(), row.inputControls);
        else
            EXPECT_FALSE (strip->getInputControls (0)->isVisible());
    }
}

TEST_F (ChannelStripTest, ShowsTheInputControlsInTwoTimedStepsAndHidesThemInTheReverseOrder)
{
    auto strip = buildMonoStrip (mic1, fixture.service, 0);
    strip->addInputControls (inputOf (fixture, 0), fixture.service, 0);
    strip->setSize (169, 600);
    auto* controls = strip->getInputControls (0);
    auto* fader = strip->getFader();
    auto* meter = strip->getMeter (0);
    auto& animator = strip->getAnimator();
    ASSERT_EQ (fader->getBounds(), Rectangle<int> (71, 408, 98, 106));
    EXPECT_FALSE (controls->isVisible());

    // Step 1: the fader and the meter shrink to end 143 px above the bottom.
    strip->setInputControlsShown (true, true);
    EXPECT_TRUE (strip->areInputControlsShown());
    EXPECT_TRUE (strip->isTimerRunning());
    EXPECT_EQ (strip->getTimerInterval(), ChannelStripComponentBuilder::animationStepMs);
    // Only the animator's target can be checked at this point, since no time has passed for the
    // fader to move: 408 + 49 = 457, which is 600 - 143.
    EXPECT_EQ (animator.getComponentDestination (fader), Rectangle<int> (71, 408, 98, 49));
    EXPECT_EQ (animator.getComponentDestination (meter), Rectangle<int> (16, 408, 35, 49));
    EXPECT_FALSE (controls->isVisible());

    // A request while it runs is ignored.
    strip->setInputControlsShown (false, true);
    // The request is dropped, not queued: the controls end up shown, and a caller who still wants
    // them hidden has to ask again later.
    EXPECT_TRUE (strip->areInputControlsShown());

    // Step 2: the controls fade in, in the bottom band.
    strip->timerCallback();
    // The callback puts the fader at its target itself, so the second step starts from the right
    // place even if the animator has not finished.
    EXPECT_EQ (fader->getBounds(), Rectangle<int> (71, 408, 98, 49));
    EXPECT_TRUE (controls->isVisible());
    EXPECT_EQ (controls->getBounds(), Rectangle<int> (0, 470, 169, 130));
    // The controls are already visible but fully transparent; the fade then raises their alpha.
    EXPECT_EQ (controls->getAlpha(), 0.0f);
    EXPECT_TRUE (animator.isAnimating (controls));
    EXPECT_TRUE (strip->isAnimatingInputControls());

    // The second callback completes the fade at full alpha and stops the timer. From here on the
    // strip accepts new requests.
    strip->timerCallback();
    EXPECT_FALSE (strip->isAnimatingInputControls());
    EXPECT_FALSE (strip->isTimerRunning());
    EXPECT_EQ (controls->getAlpha(), 1.0f);

    // Hiding: the controls fade out, then the fader grows back.
    strip->setInputControlsShown (false, true);
    // The flag changes when the animation starts, not when it ends. The fader stays short until
    // the controls have gone, otherwise it would grow into their band.
    EXPECT_FALSE (strip->areInputControlsShown());
    EXPECT_TRUE (animator.isAnimating (controls));
    EXPECT_EQ (fader->getBounds(), Rectangle<int> (71, 408, 98, 49));

    strip->timerCallback();
    EXPECT_FALSE (controls->isVisible());
    EXPECT_EQ (animator.getComponentDestination (fader), Rectangle<int> (71, 408, 98, 106));

    // Hiding also takes two callbacks: the first one removed the controls and started the fader
    // growing, this one sets the final bounds.
    strip->timerCallback();
    EXPECT_FALSE (strip->isAnimatingInputControls());
    EXPECT_EQ (fader->getBounds(), Rectangle<int> (71, 408, 98, 106));
    EXPECT_EQ (meter->getBounds(), Rectangle<int> (16, 408, 35, 106));

    // Without animation the controls come and go at once.
    strip->setInputControlsShown (true, false);
    // The end state equals that of the two steps, but no timer is started, so it can be checked
    // straight away.
    EXPECT_FALSE (strip->isTimerRunning());
    EXPECT_TRUE (controls->isVisible());
    EXPECT_EQ (controls->getAlpha(), 1.0f);
    EXPECT_EQ (controls->getBounds(), Rectangle<int> (0, 470, 169, 130));
    EXPECT_EQ (fader->getBounds(), Rectangle<int> (71, 408, 98, 49));
}

TEST_F (ChannelStripTest, AStripWithoutInputControlsShowsInOneStep)
{
    // No input controls are added, so there is nothing to fade in and the first callback ends the
    // animation. The fader still shrinks to 49 px, the same as in a strip that has them.
    auto strip = buildStereoStrip (pairOf (mixOf (fixture, 0), "DAW 1/2"), fixture.service, 0);
    strip->setSize (338, 600);

    strip->setInputControlsShown (true, true);
    EXPECT_TRUE (strip->isAnimatingInputControls());
    strip->timerCallback();
    EXPECT_FALSE (strip->isAnimatingInputControls());
    EXPECT_EQ (strip->getFader()->getBounds(), Rectangle<int> (197, 408, 90, 49));
}

TEST_F (ChannelStripTest, ALayoutDuringAnAnimationStopsItWhereItStands)
{
    auto strip = buildMonoStrip (mic1, fixture.service, 0);
    strip->addInputControls (inputOf (fixture, 0), fixture.service, 0);
    strip->setSize (169, 600);
    strip->setInputControlsShown (true, true);
    // Moves on to the second step, so the size changes below while the controls are still fading
    // in from alpha 0.
    strip->timerCallback();
    ASSERT_TRUE (strip->getAnimator().isAnimating());

    strip->setSize (169, 700);
    // The new layout cancels the animator, which would otherwise go on towards bounds worked out
    // for the old height. The controls jump to full alpha, and the fader gets 700 - 143 - 408 =
    // 149 px.
    EXPECT_FALSE (strip->getAnimator().isAnimating());
    EXPECT_EQ (strip->getInputControls (0)->getAlpha(), 1.0f);
    EXPECT_EQ (strip->getFader()->getBounds(), Rectangle<int> (71, 408, 98, 149));
}

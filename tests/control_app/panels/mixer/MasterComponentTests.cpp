/*
 * Drives the master section without a window or a device connection: header clicks are passed
 * straight to mouseUp, level words are delivered through an offline meter client, and selections
 * come back through a callback into a list. A click selects its mix at once, while the expansion
 * runs on the animator and needs the message loop pumped to finish. A new size or a new mixer lays
 * the panels out directly. Every test starts with three mixes at 385 by 600, the first one
 * expanded and already reported as selected.
 */
#include "control_app/panels/mixer/MasterComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "tests/control_app/panels/mixer/HeaderClicks.h"
#include "tests/control_app/panels/mixer/MixerTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/MeterTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::mixer;
using juce::Rectangle;

namespace
{
    // The constructor's setMixer already fires the selection callback, which writes to selected,
    // so selected has to be declared before master. The look and feel, device and meter client
    // also come first, and so outlive the component that uses them.
    struct MasterComponentTest : ::testing::Test
    {
        MasterComponentTest()
        {
            master.setSize (385, 600);
            master.setMixer (mixerOf (fixture), fixture.service);
        }

        void finishAnimations()
        {
            // The animator runs on a timer, so it moves only while messages are pumped. A failed
            // ASSERT leaves just this helper; the calling test goes on to its own checks and may
            // then report bounds from the middle of an animation.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! master.getAnimator().isAnimating(); }, 3000));
        }

        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        ScopedDefaultLookAndFeel scoped { lookAndFeel };
        FixtureDevice fixture = loadFixtureDevice();
        OfflineMeterClient meterClient;
        juce::Array<int> selected;
        MasterComponent master { meterClient.client, [this] (int mix) { selected.add (mix); } };
    };
}

TEST_F (MasterComponentTest, MakesAPanelPerMixAndExpandsTheFirstWhichSelectsIt)
{
    ASSERT_EQ (master.getNumPanels(), 3);
    EXPECT_EQ (master.getExpandedIndex(), 0);
    EXPECT_EQ (selected, juce::Array<int> (0));

    const char* names[] { "MASTER MIX", "CUE A", "CUE B" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (master.getMixHeader (i)->getName(), names[i]);
        EXPECT_EQ (master.getMixHeader (i)->getNameLabel().getText(), names[i]);
        EXPECT_EQ (master.getMixContent (i)->getMixIndex(), i);
        EXPECT_EQ (master.getMixContent (i)->getTypeLabel().getText(), i == 0 ? "MIX MASTER" : "CUE MASTER");
        // A mix shows either its content or its header, never both: the expanded one its content,
        // the others their headers.
        EXPECT_EQ (master.getMixContent (i)->isVisible(), i == 0);
        EXPECT_EQ (master.getMixHeader (i)->isVisible(), i != 0);
    }

    // The main mix has no volume or mute of its own (its channels' are not its); the cue mixes have.
    EXPECT_FALSE (master.getMixContent (0)->getMuteButton().isVisible());
    // The mute button is merely hidden, but the knob must not be in the component tree at all.
    EXPECT_EQ (master.getMixContent (0)->getVolumeKnob().getParentComponent(), nullptr);
    EXPECT_EQ (master.getMixContent (1)->getVolumeKnob().getParameter(), shared::tree::findChildParameter (mixOf (fixture, 1), "Vol"));
    EXPECT_EQ (master.getMixHeader (2)->getMuteButton().getParameter(), shared::tree::findChildParameter (mixOf (fixture, 2), "Mute"));
    EXPECT_TRUE (master.getMixHeader (2)->getMuteButton().isVisible());
}

TEST_F (MasterComponentTest, TheMainMixWithoutAVolumeOfItsOwnSaysWhatSetsItsLevelWhereTheKnobWouldBe)
{
    shared::ui::TeskLightLookAndFeel light;

    for (const auto width : { 385, 557 })
    {
        auto& content = *master.getMixContent (0);
        content.setBounds (0, 0, width, 540);
        auto& note = content.getNoVolumeNote();

        ASSERT_TRUE (note.isVisible()) << width;
        EXPECT_TRUE (note.getText().contains ("SPEAKER VOLUME")) << note.getText();

        // Whole, on the panel and clear of the meters.
        EXPECT_TRUE (content.getLocalBounds().contains (note.getBounds())) << width;
        EXPECT_LT (note.getRight(), content.getLeftMeter().getX()) << width;
        EXPECT_GT (note.getBottom(), content.getTypeLabel().getBottom()) << width;
        // Wraps the text at the note's width in the font the label would draw with. If the result
        // is taller than the note, its last lines would be cut off.
        juce::AttributedString text (note.getText());
        text.setFont (note.getLookAndFeel().getLabelFont (note));
        juce::TextLayout layout;
        layout.createLayout (text, (float) note.getWidth());
        EXPECT_LE (layout.getHeight(), (float) note.getHeight()) << width;

        for (auto* scheme : { static_cast<juce::LookAndFeel*> (&lookAndFeel), static_cast<juce::LookAndFeel*> (&light) })
        {
            // Set on the master, the scheme reaches the note and the panel by inheritance, so both
            // colours compared below come from the same scheme.
            master.setLookAndFeel (scheme);
            EXPECT_GE (shared::ui::contrastRatio (note.findColour (juce::Label::textColourId),
                                                  content.findColour (shared::ui::meterHistoryBackgroundColourId)),
                       shared::ui::legibleContrast) << width;
        }

        // Returns to the default scheme for the next width, and keeps the master from still
        // referring to light, a local, when that is destroyed.
        master.setLookAndFeel (nullptr);
    }

    // A mix with a volume of its own shows its knob instead.
    EXPECT_FALSE (master.getMixContent (1)->getNoVolumeNote().isVisible());
    EXPECT_TRUE (master.getMixContent (1)->getVolumeKnob().isVisible());
}

TEST_F (MasterComponentTest, AnExpandedPanelOf385By540LaysOutItsControls)
{
    auto& content = *master.getMixContent (1);
    content.setBounds (0, 0, 385, 540);

    // The second mix is used because it has a knob and a mute button. The type label begins where
    // the name ends (40 + 38 = 78), and the meters touch at 310. The volume caption starts at 348,
    // 5 pixels above the knob's lower edge at 353.
    EXPECT_EQ (content.getNameLabel().getBounds(), Rectangle<int> (90, 40, 180, 38));
    EXPECT_EQ (content.getTypeLabel().getBounds(), Rectangle<int> (90, 78, 180, 12));
    EXPECT_EQ (content.getMuteButton().getBounds(), Rectangle<int> (292, 37, 45, 45));
    EXPECT_EQ (content.getLeftMeter().getBounds(), Rectangle<int> (270, 115, 40, 340));
    EXPECT_EQ (content.getRightMeter().getBounds(), Rectangle<int> (310, 115, 40, 340));
    EXPECT_EQ (content.getVolumeKnob().getBounds(), Rectangle<int> (46, 207, 185, 146));
    EXPECT_EQ (content.getVolumeCaption().getBounds(), Rectangle<int> (46, 348, 185, 18));
    EXPECT_EQ (content.getHistoryMeter().getBounds(), Rectangle<int> (2, 491, 381, 48));
    EXPECT_TRUE (content.getVolumeCaption().getText().startsWith ("VOLUME ("));

    // The scrolling band at the bottom says what it is, just above it and clear of the knob's caption.
    const auto& caption = content.getHistoryCaption();
    EXPECT_TRUE (caption.isVisible());
    EXPECT_EQ (caption.getText(), "LEVEL HISTORY");
    EXPECT_EQ (caption.getBounds(), Rectangle<int> (6, 472, 160, 17));
    EXPECT_GT (caption.getY(), content.getVolumeCaption().getBottom());
    EXPECT_EQ (content.getHistoryMeter().getTitle(), "Level history");
}

TEST_F (MasterComponentTest, CollapsedHeadersShareTheHeightLeftByTheExpandedMix)
{
    struct Case { int height, mixes, collapsed, expandedY, lastHeaderY; };
    const Case cases[] {
        { 600, 3, 30, 0, 570 },      // (600 - 540) / 2
        { 1000, 3, 190, 0, 730 },    // at most the header height: 80 px stay empty below
        { 500, 3, 0, 0, 500 },       // shorter than the expanded mix: the headers get nothing
        { 600, 1, 190, 0, -1 },      // one mix: nothing to share, and no division by zero
    };

    for (const auto& c : cases)
    {
        // A deep copy, so that removing mixes leaves the fixture's mixer whole for the next case.
        // Mixes are taken off the end, which keeps the first, the one setMixer expands.
        auto mixer = mixerOf (fixture).createCopy();

        while (mixer.getNumChildren() > c.mixes)
            mixer.removeChild (mixer.getNumChildren() - 1, nullptr);

        master.setMixer (mixer, fixture.service);
        master.setSize (385, c.height);

        EXPECT_EQ (master.getCollapsedHeight(), c.collapsed) << c.height << " " << c.mixes;
        EXPECT_EQ (master.getMixContent (0)->getBounds(), Rectangle<int> (0, c.expandedY, 385, juce::jmin (540, c.height))) << c.height;

        if (c.mixes > 1)
        {
            // At 600 the first header lies at 540 and the last at 570, both 30 high. At 1000 each
            // could have (1000 - 540) / 2 = 230 but stops at 190, so the last one starts at 540 +
            // 190 = 730. At 500 the last header is an empty rectangle on the bottom edge.
            EXPECT_EQ (master.getMixHeader (c.mixes - 1)->getBounds(),
                       Rectangle<int> (0, c.lastHeaderY, 385, juce::jmin (c.collapsed, c.height - c.lastHeaderY))) << c.height;
        }
    }

    master.setMixer (mixerOf (fixture), fixture.service);
    master.setSize (385, 1000);
    EXPECT_EQ (master.getPanelsHeight(), 540 + 2 * 190);
}

TEST_F (MasterComponentTest, AHeaderClickSelectsTheMixAtOnceAndExpandsItOverTheAnimation)
{
    // Drops the 0 that the fixture's setMixer reported, so that what follows holds this click's
    // selection alone.
    selected.clear();
    auto& header = *master.getMixHeader (2);

    master.mouseUp (releaseOn (header, false));
    EXPECT_EQ (selected, juce::Array<int> (2)) << "before the animation has run";
    EXPECT_EQ (master.getExpandedIndex(), 2);
    EXPECT_TRUE (master.getAnimator().isAnimating (master.getMixContent (2)));
    EXPECT_TRUE (master.getMixContent (2)->isVisible());
    EXPECT_FALSE (master.getMixContent (0)->isVisible()) << "the former mix collapses to its header";
    EXPECT_TRUE (master.getMixHeader (0)->isVisible());

    finishAnimations();
    EXPECT_EQ (master.getMixHeader (0)->getBounds(), Rectangle<int> (0, 0, 385, 30));
    EXPECT_EQ (master.getMixHeader (1)->getBounds(), Rectangle<int> (0, 30, 385, 30));
    EXPECT_EQ (master.getMixContent (2)->getBounds(), Rectangle<int> (0, 60, 385, 540));
    EXPECT_EQ (master.getMixContent (2)->getAlpha(), 1.0f);
}

TEST_F (MasterComponentTest, ContentClicksDragsAndClicksOnAHeadersButtonExpandNothing)
{
    selected.clear();
    // Three releases that must be told apart from a header click: one on the expanded content, one
    // that ends a drag, and one whose component is the mute button inside a header. Taking the
    // last for a header click would expand a mix whenever it is muted.
    master.mouseUp (releaseOn (*master.getMixContent (0), false));
    master.mouseUp (releaseOn (*master.getMixHeader (1), true));
    master.mouseUp (releaseOn (master.getMixHeader (1)->getMuteButton(), false));

    EXPECT_TRUE (selected.isEmpty());
    EXPECT_EQ (master.getExpandedIndex(), 0);
    EXPECT_FALSE (master.getAnimator().isAnimating());
}

TEST_F (MasterComponentTest, ALayoutPassCutsAnExpansionShortAndLaysTheMixesOut)
{
    master.mouseUp (releaseOn (*master.getMixHeader (1), false));
    ASSERT_TRUE (master.getAnimator().isAnimating());

    // No messages are pumped after this, so the bounds below come from the layout pass itself. The
    // headers get (700 - 540) / 2 = 80 each, which puts the second mix's content at 80.
    master.setSize (385, 700);
    EXPECT_FALSE (master.getAnimator().isAnimating());
    EXPECT_EQ (master.getMixContent (1)->getBounds(), Rectangle<int> (0, 80, 385, 540));
    EXPECT_EQ (master.getMixContent (1)->getAlpha(), 1.0f) << "not left half faded in";
}

TEST_F (MasterComponentTest, MixLevelsGoToThePanelsInPairsAndTheHistoryGetsTheirMean)
{
    // The fourth list holds the mix levels, two words to a mix: 65535 and 0 go to the first, 100
    // and 200 to the second, and 300 is left without a partner. 65535 is full scale, 0 dB; 0 gives
    // the floor of -128 dB; 100 comes to about -56.3 dB.
    meterClient.deliver (1, 0, { levels ({ 0 }), levels ({ 0 }), levels ({ 0 }), levels ({ 65535, 0, 100, 200, 300 }) });

    auto& main = *master.getMixContent (0);
    EXPECT_EQ (main.getLeftMeter().getTargetDb(), 0.0);
    EXPECT_EQ (main.getRightMeter().getTargetDb(), -128.0);
    EXPECT_DOUBLE_EQ (master.getMixContent (1)->getLeftMeter().getTargetDb(), 20.0 * std::log10 (100.0 / 65535.0));
    EXPECT_EQ (master.getMixContent (2)->getLeftMeter().getTargetDb(), -128.0) << "a lone value is not a pair";

    // The mean of the words, not of their dB values.
    EXPECT_EQ (main.getHistoryMeter().getPeakDb(), (float) BaseMeterComponent::meterValueToDb (32767.5));

    meterClient.deliver (1, 5, { levels ({ 0 }), levels ({ 0 }), levels ({ 0 }), levels ({ 0, 65535 }) });
    EXPECT_EQ (main.getRightMeter().getTargetDb(), -128.0) << "another device's levels";
}

TEST_F (MasterComponentTest, TheMixerLeavingTheTreeTakesThePanelsWithIt)
{
    removeFromParent (mixerOf (fixture));
    EXPECT_EQ (master.getNumPanels(), 0);
    EXPECT_EQ (master.getExpandedIndex(), -1);

    // Levels can still arrive after the panels are gone, and must not reach a destroyed one.
    meterClient.deliver (1, 0, { levels ({ 0 }), levels ({ 0 }), levels ({ 0 }), levels ({ 65535, 0 }) });   // no one listens
}

/*
 * Drives the EQ panel as its two hosts do, the speaker set-up and the EQ window, and checks the
 * results in the fixture device's value tree as well as on the controls. make builds a panel of
 * either kind; bind also gives it the device and an output, and setOutput then moves it to another
 * one. Edits must land in the shown output's parameters and in that output's own undo history,
 * which many tests prove by undoing and comparing whole trees. Clicks sent with triggerClick are
 * only posted, so messages must be pumped before the result is read.
 */
#include "control_app/eq/EqPanel.h"

#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/UndoManagerRegistry.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/colours/EqColourIds.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/drawing/SliderDrawing.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/control_app/ButtonClicks.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    // Fixed numbers rather than names from the panel, so a renumbering there shows up as a failure
    // here.
    constexpr juce::CommandID nextBand = 5, previousBand = 6;

    /** An EQ panel of either host bound to the fixture device, with the device's undo histories, a window's
        command routing that records its entries, and the output reports.
    */
    class EqPanelTest : public testing::Test
    {
    protected:
        ~EqPanelTest() override
        {
            // The panel goes while the histories it is bound to still exist. Deleting the registry
            // afterwards keeps one test's undo steps out of the next.
            panel.reset();
            UndoManagerRegistry::deleteInstance();
        }

        /** The speaker set-up's panel (copy, paste, reset) or the EQ window's (labels, menu bar, selector). */
        EqPanel& make (bool eqWindow = false, int width = 1260, int height = 400)
        {
            // Gone first: a panel takes its command routes with it.
            panel.reset();
            // The histories are set up from the device before any panel can ask for one by output
            // number.
            UndoManagerRegistry::getInstance()->setState (fixture.device);
            // Stands in for a window's command routing: a target is recorded under its command,
            // and a null target takes the entry out again. The panel calls this while it is being
            // destroyed too, so routes must outlive it.
            panel = std::make_unique<EqPanel> (eqWindow, ! eqWindow,
                                               EqPanel::CommandHost { &commands, [this] (juce::CommandID id, juce::ApplicationCommandTarget* target)
                                                                      {
                                                                          if (target == nullptr)
                                                                              routes.erase (id);
                                                                          else
                                                                              routes[id] = target;
                                                                      } },
                                               eqWindow);
            // Set before any device is bound, so the report made during binding is caught as well.
            panel->onOutputChanged = [this] (int output, int group) { reports.add ({ output, group }); };
            panel->setSize (width, height);
            return *panel;
        }

        // Each call builds a new panel and destroys the one before, so a reference from an earlier
        // call must not be used any more. Only the set-up's panel gets the clipboard; the EQ
        // window's gets null.
        EqPanel& bind (int output = 3, bool eqWindow = false)
        {
            make (eqWindow);
            panel->setDevice (fixture.state, outputOf (fixture, 0), output, fixture.service, eqWindow ? nullptr : &clipboard);
            return *panel;
        }

        bool isActive (juce::CommandID id) const
        {
            // Asks the panel afresh each time, since the disabled flag follows its present state.
            juce::ApplicationCommandInfo info (id);
            panel->getCommandInfo (id, info);
            return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        }

        juce::UndoManager& historyOf (int output) const   { return *UndoManagerRegistry::getUndoManager (output); }

        // Members are destroyed from the bottom up: the panel first, then the clipboard, routes
        // and device it uses, and the look and feel last, after the default has been put back.
        shared::ui::TeskDarkLookAndFeel lookAndFeel;
        tavra::test::ScopedDefaultLookAndFeel scopedLookAndFeel { lookAndFeel };
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        juce::ApplicationCommandManager commands;
        std::map<juce::CommandID, juce::ApplicationCommandTarget*> routes;
        EqClipboard clipboard;
        juce::Array<juce::Point<int>> reports;
        std::unique_ptr<EqPanel> panel;
    };

    /** Puts an "eqCtrls" parameter on the channel, as devices that can lock the EQ report it. */
    juce::ValueTree addEqControls (const juce::ValueTree& channel, bool available)
    {
        // A ValueTree is a handle to shared data, so the returned parameter is the very node in
        // the channel and a test can change its value later. The temporary copy of the handle
        // below is there because appendChild cannot be called on a const one.
        juce::ValueTree parameter ("param");
        parameter.setProperty ("name", "eqCtrls", nullptr).setProperty ("value", available ? 1 : 0, nullptr).setProperty ("key", 0, nullptr);
        juce::ValueTree (channel).appendChild (parameter, nullptr);
        return parameter;
    }
}

//==============================================================================
TEST_F (EqPanelTest, BindsItsControlsToTheOutputAndItsChannelAndTakesTheOutputsGroupColour)
{
    auto& p = bind (3);
    const auto channel = channelOf (fixture, 3);
    const auto output = outputOf (fixture, 3);

    EXPECT_EQ (p.getOutputIndex(), 3);
    EXPECT_EQ (p.getOutputCombo().getNumItems(), 16);
    EXPECT_EQ (p.getOutputCombo().getSelectedId(), 3);
    EXPECT_EQ (p.getOutputCombo().getText(), "CENTER");
    // bind leaves the panel as the speaker set-up's by default, where the combo only shows the
    // output.
    EXPECT_FALSE (p.getOutputCombo().isEnabled()) << "only the EQ window chooses outputs";

    // After binding the curve selects the low shelf beyond the band limit, and the knobs follow it.
    EXPECT_EQ (p.getSelectedBandIndex(), 17);
    const auto lowShelf = bandOf (channel, 17);
    EXPECT_EQ (p.getFrequencySlider().getParameter(), parameterOf (lowShelf, "F"));
    EXPECT_EQ (p.getGainSlider().getParameter(), parameterOf (lowShelf, "G"));
    // Comparing ValueTree handles tests for the same node, not for equal contents, so a knob bound
    // to another band with the same values would fail.
    EXPECT_EQ (p.getQualitySlider().getParameter(), parameterOf (lowShelf, "Q"));

    EXPECT_EQ (p.getBypassButton().getParameter(), parameterOf (channel, "byps"));
    EXPECT_EQ (p.getEqBypassButton().getParameter(), parameterOf (channel, "eqByps"));
    EXPECT_EQ (p.getMuteButton().getParameter(), parameterOf (output, "Mute"));
    EXPECT_EQ (p.getSoloButton().getParameter(), parameterOf (output, "Solo"));
    EXPECT_TRUE (p.getSoloButton().isVisible());

    // Compares addresses: the panel must use the registry's history for output 3, not one of its
    // own.
    EXPECT_EQ (p.getUndoManager(), &historyOf (3));
    EXPECT_EQ (p.findColour (shared::ui::accentColourId), juce::Colour (0xff572c7a));
    EXPECT_EQ (p.getBanner().findColour (shared::ui::eqBannerBackgroundColourId), juce::Colour (0xff572c7a));
    ASSERT_FALSE (reports.isEmpty());
    // The report carries the output and its group. Group 2 is also where the accent colour checked
    // above comes from.
    EXPECT_EQ (reports.getLast(), juce::Point<int> (3, 2));
}

TEST_F (EqPanelTest, TheGainArcGrowsFromZeroDecibelsAtTheTopEitherWay)
{
    auto& gain = bind (3).getGainSlider();
    const auto rotary = gain.getRotaryParameters();
    // Works out the knob angle as a rotary slider does, from the value's proportion of the range.
    // It reads the value back from the slider, because the slider may have adjusted what it was
    // given.
    const auto arcAt = [&] (double decibels)
    {
        gain.setValue (decibels, juce::sendNotificationSync);
        const auto theta = rotary.startAngleRadians + (float) gain.valueToProportionOfLength (gain.getValue())
                                                     * (rotary.endAngleRadians - rotary.startAngleRadians);
        return shared::ui::SliderDrawing::valueArcAngles (shared::ui::getArcMode (gain), theta, rotary.startAngleRadians,
                                                          gain.getValue(), gain.getMinimum(), gain.getMaximum());
    };

    ASSERT_LT (gain.getMinimum(), 0.0);
    const auto atZero = arcAt (0.0);
    ASSERT_TRUE (atZero.has_value());
    EXPECT_NEAR (atZero->first, atZero->second, 1.0e-4) << "no arc at 0 dB";

    // Takes half of each end of the range, so the two arcs can be compared by length whatever
    // their direction; the tolerance is in radians.
    const auto cut = arcAt (gain.getMinimum() / 2.0), boost = arcAt (gain.getMaximum() / 2.0);
    ASSERT_TRUE (cut.has_value() && boost.has_value());
    EXPECT_NEAR (std::abs (cut->second - cut->first), std::abs (boost->second - boost->first), 0.05) << "half a cut and half a boost draw arcs alike";
}

TEST_F (EqPanelTest, TakesTheGroupOfTheOutputsGroupIndexForItsColour)
{
    // A void index means the property is missing and gives group 0. An array gives its first
    // entry, so { 3, 4 } is group 3, while an empty array gives group 2. Groups 2 and 4 share a
    // colour, which is why the reported number is checked too.
    struct Case { juce::var groupIndex; int group; juce::uint32 colour; };
    const Case cases[] {
        { 0, 0, 0xff7c63f7 }, { 1, 1, 0xff2d82d7 }, { 2, 2, 0xff572c7a }, { 3, 3, 0xff00a177 }, { 4, 4, 0xff572c7a },
        { 6, 6, 0x99d3d3d3 }, { juce::var(), 0, 0xff7c63f7 },
        { juce::Array<juce::var> { 3, 4 }, 3, 0xff00a177 }, { juce::Array<juce::var>(), 2, 0xff572c7a },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so the last report cannot be one left over from the case before.
        reports.clear();
        auto output = outputOf (fixture, 3);

        // Written before bind, so the panel reads the index while it is binding. Each case sets or
        // removes the property, so nothing carries over.
        if (c.groupIndex.isVoid())
            output.removeProperty ("groupIndex", nullptr);
        else
            output.setProperty ("groupIndex", c.groupIndex, nullptr);

        auto& p = bind (3);
        EXPECT_EQ (reports.getLast(), juce::Point<int> (3, c.group)) << juce::JSON::toString (c.groupIndex);
        EXPECT_EQ (p.findColour (shared::ui::accentColourId), juce::Colour (c.colour)) << juce::JSON::toString (c.groupIndex);
    }
}

TEST_F (EqPanelTest, AKnobMoveShowsOnTheCurveAtOnceAndWritesThroughTheOutputsHistory)
{
    auto& p = bind (3);
    const auto lowShelf = bandOf (channelOf (fixture, 3), 17);

    // The synchronous notification runs the whole chain before setValue returns: the band on the
    // curve and the parameter in the tree both have the new gain on the next line.
    p.getGainSlider().setValue (4.5, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (p.getCurve().getSelectedBand()->getGain(), 4.5f);
    EXPECT_DOUBLE_EQ ((double) valueOf (lowShelf, "G"), 4.5);

    // The knob's edit must have gone through output 3's history, or this undo would leave 4.5 in
    // the tree.
    historyOf (3).undo();
    EXPECT_DOUBLE_EQ ((double) valueOf (lowShelf, "G"), 0.0);

    p.getFrequencySlider().setValue (1500.0, juce::sendNotificationSync);
    EXPECT_EQ (p.getCurve().getSelectedBand()->getFrequency(), 1500);
    EXPECT_EQ ((int) valueOf (lowShelf, "F"), 1500);
}

TEST_F (EqPanelTest, BandNavigationRebindsTheKnobsToTheBandTheCurveSelects)
{
    auto& p = bind (3);
    const auto channel = channelOf (fixture, 3);

    // Asserted before the lookups, because operator[] on a map would add a null entry for a
    // missing command.
    ASSERT_EQ (routes.size(), 2u);
    EXPECT_EQ (routes[nextBand], &p);
    EXPECT_EQ (routes[previousBand], &p);

    // From the low shelf (25 Hz) up to the lowest peaking band (50 Hz), then back round.
    EXPECT_TRUE (p.perform (juce::ApplicationCommandTarget::InvocationInfo (nextBand)));
    EXPECT_EQ (p.getSelectedBandIndex(), 0);
    EXPECT_EQ (p.getFrequencySlider().getParameter(), parameterOf (bandOf (channel, 0), "F"));

    // Stepping back from the lowest peak returns to the low shelf, whose index is higher but whose
    // frequency is lower.
    EXPECT_TRUE (p.perform (juce::ApplicationCommandTarget::InvocationInfo (previousBand)));
    EXPECT_EQ (p.getSelectedBandIndex(), 17);

    // The button must lead to the same step as the command. Its click is only posted, so it takes
    // effect when the messages are pumped.
    p.getNextBandButton().triggerClick();
    tavra::test::pumpPostedMessages();
    EXPECT_EQ (p.getSelectedBandIndex(), 0);
    EXPECT_EQ (p.getGainSlider().getParameter(), parameterOf (bandOf (channel, 0), "G"));
}

TEST_F (EqPanelTest, ChoosingAnotherOutputRebindsEverythingAndReportsIt)
{
    auto& p = bind (3, true);
    EXPECT_TRUE (p.getOutputCombo().isEnabled());
    ASSERT_NE (p.getMenuBarComponent(), nullptr);

    // Only the EQ window's panel lets the user choose here, so the test binds that kind. The
    // notification is synchronous, so everything is rebound when the call returns.
    p.getOutputCombo().setSelectedId (5, juce::sendNotificationSync);

    EXPECT_EQ (p.getOutputIndex(), 5);
    EXPECT_EQ (reports.getLast(), juce::Point<int> (5, 1));
    EXPECT_EQ (p.getMuteButton().getParameter(), parameterOf (outputOf (fixture, 5), "Mute"));
    // The selected band is asked for again, because the new output's curve makes its own
    // selection.
    EXPECT_EQ (p.getGainSlider().getParameter(), parameterOf (bandOf (channelOf (fixture, 5), p.getSelectedBandIndex()), "G"));
    EXPECT_EQ (p.getUndoManager(), &historyOf (5));
    EXPECT_EQ (p.findColour (shared::ui::accentColourId), juce::Colour (0xff2d82d7));
}

//==============================================================================
TEST_F (EqPanelTest, PastingEverythingIsOneUndoStepOfTheTargetOutput)
{
    auto& p = bind (1);
    const auto source = channelOf (fixture, 1);
    // Sets values in all the places a full paste covers: trim and delay on the output, crossover
    // and bands on the channel. Output 1 gets them directly, so its undo history stays empty.
    tavra::test::setValue (outputOf (fixture, 1), "Trim", -6.0);
    tavra::test::setValue (outputOf (fixture, 1), "Dly", 2.5);
    tavra::test::setValue (outputOf (fixture, 1), "DlyOn", 1);
    setValue (source, "X", 120);
    setValue (source, "XOn", 1);
    setValue (bandOf (source, 2), "G", -3.0);
    setValue (bandOf (source, 2), "F", 640);
    setValue (bandOf (source, 2), "Q", 4.0);
    setValue (bandOf (source, 3), "T", 11);
    // Copies through the button, so its wiring is tested along with the clipboard.
    p.getCopyButton().triggerClick();
    tavra::test::pumpPostedMessages();

    p.setOutput (3);
    const auto target = channelOf (fixture, 3);
    p.getGainSlider().setValue (2.0, juce::sendNotificationSync);   // an earlier edit, which the undo keeps
    // Deep copies are needed here: another handle to the same tree would change along with the
    // paste and always compare equal.
    const auto before = target.createCopy();
    const auto outputBefore = outputOf (fixture, 3).createCopy();

    tavra::test::clickWith (p.getPasteButton());

    EXPECT_DOUBLE_EQ ((double) tavra::test::valueOf (outputOf (fixture, 3), "Trim"), -6.0);
    EXPECT_DOUBLE_EQ ((double) tavra::test::valueOf (outputOf (fixture, 3), "Dly"), 2.5);
    EXPECT_EQ ((int) tavra::test::valueOf (outputOf (fixture, 3), "DlyOn"), 1);
    EXPECT_EQ ((int) valueOf (target, "X"), 120);
    EXPECT_EQ ((int) valueOf (target, "XOn"), 1);
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (target, 2), "G"), -3.0);
    EXPECT_EQ ((int) valueOf (bandOf (target, 2), "F"), 640);
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (target, 2), "Q"), 4.0);
    EXPECT_EQ ((int) valueOf (bandOf (target, 3), "T"), 11);
    EXPECT_FALSE (historyOf (1).canUndo()) << "the source's history is not touched";

    // One undo must take back the whole paste on both the channel and the output, and must stop
    // before the earlier knob edit, which the copy in before already contains.
    historyOf (3).undo();
    EXPECT_TRUE (target.isEquivalentTo (before));
    EXPECT_TRUE (outputOf (fixture, 3).isEquivalentTo (outputBefore));
}

TEST_F (EqPanelTest, APasteTypeWritesOnlyItsOwnParameters)
{
    // One flag for each group of parameters, and exactly one is set in each row, so a paste that
    // writes too much fails as surely as one that writes too little.
    struct Case { EqClipboard::PasteType type; bool trim, delay, crossover, bands; };
    const Case cases[] { { EqClipboard::PasteType::trim, true, false, false, false },
                         { EqClipboard::PasteType::delay, false, true, false, false },
                         { EqClipboard::PasteType::crossover, false, false, true, false },
                         { EqClipboard::PasteType::eq, false, false, false, true } };

    for (const auto& c : cases)
    {
        // Starts from a fresh device each time, or values pasted in the previous round would count
        // as written in this one.
        fixture = tavra::test::loadFixtureDevice();
        auto& p = bind (1);
        tavra::test::setValue (outputOf (fixture, 1), "Trim", -6.0);
        tavra::test::setValue (outputOf (fixture, 1), "Dly", 2.5);
        setValue (channelOf (fixture, 1), "X", 120);
        setValue (bandOf (channelOf (fixture, 1), 2), "G", -3.0);
        p.copy();
        p.setOutput (3);

        p.paste ((int) c.type);

        const auto label = EqClipboard::getPasteTypeText ((int) c.type);
        // Compares two truths: whether the target now has the source's value, and whether this
        // paste type should have put it there. This works because output 3 does not have these
        // values beforehand.
        EXPECT_EQ ((double) tavra::test::valueOf (outputOf (fixture, 3), "Trim") == -6.0, c.trim) << label;
        EXPECT_EQ ((double) tavra::test::valueOf (outputOf (fixture, 3), "Dly") == 2.5, c.delay) << label;
        EXPECT_EQ ((int) valueOf (channelOf (fixture, 3), "X") == 120, c.crossover) << label;
        EXPECT_EQ ((double) valueOf (bandOf (channelOf (fixture, 3), 2), "G") == -3.0, c.bands) << label;
    }
}

TEST_F (EqPanelTest, APasteThatChangesAShelfTypeFinishesAndStaysOneUndoStep)
{
    // The pasted type rebuilds the curve, which selects the shelf and rebinds the panel mid-paste.
    auto& p = bind (1);
    const auto source = channelOf (fixture, 1);
    setValue (bandOf (source, 17), "T", 5);
    setValue (bandOf (source, 17), "G", -4.0);
    setValue (bandOf (source, 17), "F", 90);
    p.copy();

    p.setOutput (3);
    const auto target = channelOf (fixture, 3);
    // The target's shelf gets another type than the source's 5, so the paste really changes it and
    // sets off the rebuild.
    setValue (bandOf (target, 17), "T", 4);
    // Moves off the shelf first; otherwise the selection of band 17 after the paste would prove
    // nothing.
    ASSERT_TRUE (p.perform (juce::ApplicationCommandTarget::InvocationInfo (nextBand)));
    ASSERT_NE (p.getSelectedBandIndex(), 17);
    const auto before = target.createCopy();

    p.paste ((int) EqClipboard::PasteType::all);

    EXPECT_EQ ((int) valueOf (bandOf (target, 17), "T"), 5);
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (target, 17), "G"), -4.0);
    EXPECT_EQ ((int) valueOf (bandOf (target, 17), "F"), 90);
    EXPECT_EQ (p.getSelectedBandIndex(), 17);
    EXPECT_EQ (p.getGainSlider().getParameter(), parameterOf (bandOf (target, 17), "G")) << "rebound to the shelf";

    // Stepping between bands begins a new transaction, but the selection made in the middle of a
    // paste must not, or this single undo would restore only part of the channel.
    historyOf (3).undo();
    EXPECT_TRUE (target.isEquivalentTo (before));
}

TEST_F (EqPanelTest, ResetIsOneUndoStepAndLeavesTheBandsAloneInCoefficientMode)
{
    for (const bool coefficientMode : { false, true })
    {
        fixture = tavra::test::loadFixtureDevice();
        const auto channel = channelOf (fixture, 3);
        tavra::test::setValue (outputOf (fixture, 3), "Trim", -6.0);
        setValue (channel, "X", 120);
        setValue (bandOf (channel, 2), "G", -3.0);
        setValue (bandOf (channel, 2), "T", 11);
        // Set before binding, so in the second round the panel starts out in coefficient mode.
        setValue (channel, "coefMd", coefficientMode ? 1 : 0);
        auto& p = bind (3);
        p.getGainSlider().setValue (2.0, juce::sendNotificationSync);   // an earlier edit, which the undo keeps
        const auto before = channel.createCopy();

        p.getResetButton().triggerClick();
        tavra::test::pumpPostedMessages();

        EXPECT_DOUBLE_EQ ((double) tavra::test::valueOf (outputOf (fixture, 3), "Trim"), 0.0);
        EXPECT_EQ ((int) valueOf (channel, "X"), 100);
        // The reset returns the trim to 0 and the crossover to 100 in both modes, but the band's
        // gain of -3 only goes back to 0 outside coefficient mode.
        EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (channel, 2), "G"), coefficientMode ? -3.0 : 0.0);
        EXPECT_EQ ((int) valueOf (bandOf (channel, 2), "T"), 11) << "a reset keeps the band types";

        // In coefficient mode the undo and redo buttons are hidden, yet triggerClick still reaches
        // them. The undo must end at the state after the 2 dB edit, not before it.
        p.getUndoButton().triggerClick();
        tavra::test::pumpPostedMessages();
        EXPECT_TRUE (channel.isEquivalentTo (before)) << "coefficient mode " << (int) coefficientMode;
        EXPECT_DOUBLE_EQ ((double) tavra::test::valueOf (outputOf (fixture, 3), "Trim"), -6.0);

        p.getRedoButton().triggerClick();
        tavra::test::pumpPostedMessages();
        EXPECT_EQ ((int) valueOf (channel, "X"), 100);
    }
}

TEST_F (EqPanelTest, UndoAndRedoReachOnlyTheShownOutputsHistory)
{
    auto& p = bind (3, true);
    p.getGainSlider().setValue (3.0, juce::sendNotificationSync);
    // Remembered now, because after setOutput the panel answers for the other output's selection.
    const auto bandOn3 = p.getSelectedBandIndex();

    p.setOutput (5);
    p.getGainSlider().setValue (-2.0, juce::sendNotificationSync);
    const auto bandOn5 = p.getSelectedBandIndex();

    p.undo();
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (channelOf (fixture, 5), bandOn5), "G"), 0.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (channelOf (fixture, 3), bandOn3), "G"), 3.0);

    // Output 5 has nothing left to undo. The call must then do nothing, and not fall back to the
    // edit made earlier on output 3.
    p.undo();
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (channelOf (fixture, 3), bandOn3), "G"), 3.0)
        << "output 5's history holds nothing more";

    // Output 3's history has survived the time the panel spent on another output, including what
    // can be redone.
    p.setOutput (3);
    p.undo();
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (channelOf (fixture, 3), bandOn3), "G"), 0.0);
    p.redo();
    EXPECT_DOUBLE_EQ ((double) valueOf (bandOf (channelOf (fixture, 3), bandOn3), "G"), 3.0);
}

TEST_F (EqPanelTest, CopyingInCoefficientModeCarriesNoBandsSoAnEqPasteChangesNone)
{
    auto& p = bind (1);
    setValue (bandOf (channelOf (fixture, 1), 2), "G", -3.0);
    // The mode is set on the source only. The target is in the normal mode and could take bands,
    // so it is the copy that has to leave them out.
    setValue (channelOf (fixture, 1), "coefMd", 1);
    p.copy();

    p.setOutput (3);
    const auto before = channelOf (fixture, 3).createCopy();
    p.paste ((int) EqClipboard::PasteType::eq);

    EXPECT_TRUE (channelOf (fixture, 3).isEquivalentTo (before));
}

TEST_F (EqPanelTest, TheEqWindowsPanelHasNoClipboardSoPasteDoesNothingAndCtrlVIsNeverBound)
{
    auto& p = bind (1, true);
    tavra::test::setValue (outputOf (fixture, 1), "Trim", -6.0);
    // With no clipboard both calls have nothing to work on; they must neither fail nor begin an
    // undo transaction.
    p.copy();
    p.setOutput (3);
    p.paste ((int) EqClipboard::PasteType::all);

    EXPECT_DOUBLE_EQ ((double) tavra::test::valueOf (outputOf (fixture, 3), "Trim"), 0.0);
    EXPECT_FALSE (historyOf (3).canUndo());
    EXPECT_EQ (p.getPasteButton().getParentComponent(), nullptr);

    // A new panel has only the M and S shortcuts, and the rest are registered when suppression
    // ends. The round trip brings that about, so the missing Ctrl+V is checked at the point where
    // it would be added.
    p.setShortcutsSuppressed (true);
    p.setShortcutsSuppressed (false);
    EXPECT_FALSE (p.getPasteButton().isRegisteredForShortcut (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (p.getUndoButton().isRegisteredForShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
}

//==============================================================================
TEST_F (EqPanelTest, AltClickOnSoloEndsEverySoloWithoutTouchingTheOutputsOwn)
{
    auto& p = bind (3);
    const auto output = outputOf (fixture, 3);
    const auto outputZero = outputOf (fixture, 0);
    // The device-wide solo flag sits on output 0, not on the output the panel shows.
    tavra::test::setValue (outputZero, "SoloAct", 1);

    // Alt clears that flag and leaves the shown output's own Solo at 0; a plain click next turns
    // it to 1.
    tavra::test::clickWith (p.getSoloButton(), juce::ModifierKeys::altModifier);
    EXPECT_EQ ((int) tavra::test::valueOf (outputZero, "SoloAct"), 0);
    EXPECT_EQ ((int) tavra::test::valueOf (output, "Solo"), 0);

    tavra::test::clickWith (p.getSoloButton());
    EXPECT_EQ ((int) tavra::test::valueOf (output, "Solo"), 1);

    tavra::test::clickWith (p.getSoloButton(), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ ((int) tavra::test::valueOf (output, "Solo"), 0) << "Shift toggles as a plain click does";
}

TEST_F (EqPanelTest, AnOutputWithoutSoloHidesS)
{
    auto output = outputOf (fixture, 3);
    // Removed before binding, so the panel finds no such parameter when it looks for one.
    output.removeChild (parameterOf (output, "Solo"), nullptr);

    auto& p = bind (3);
    EXPECT_FALSE (p.getSoloButton().isVisible());
    EXPECT_FALSE (p.getSoloButton().getParameter().isValid());

    // The next output has the parameter, so the button has to come back; hiding it is not for
    // good.
    p.setOutput (4);
    EXPECT_TRUE (p.getSoloButton().isVisible());
}

TEST_F (EqPanelTest, AddBandSelectsTheFirstFreeSlotAndCountsItWithoutUndo)
{
    auto& p = bind (3);
    const auto channel = channelOf (fixture, 3);
    const auto added = (int) valueOf (channel, "add");

    // Goes through the button, since counting the added band is the panel's part; the curve's
    // addBand by itself leaves the tree as it is.
    p.getAddBandButton().triggerClick();
    tavra::test::pumpPostedMessages();

    EXPECT_EQ ((int) valueOf (channel, "add"), added + 1);
    // The chosen slot is still free, so adding has changed no band and there is nothing to undo.
    EXPECT_EQ ((int) valueOf (bandOf (channel, p.getSelectedBandIndex()), "T"), FilterBand::freeSlotType);
    EXPECT_FALSE (historyOf (3).canUndo());
}

//==============================================================================
TEST_F (EqPanelTest, CoefficientModeAndLockedEqShowTheBannerInPlaceOfTheControls)
{
    auto& p = bind (3);
    const auto channel = channelOf (fixture, 3);
    // Samples one control from each part of the panel. It is true only if all of them are shown,
    // so the checks for false below show that the set is not complete, not that each one is
    // hidden.
    const auto controlsShown = [&p]
    {
        return p.getGainSlider().isVisible() && p.getUndoButton().isVisible() && p.getEqBypassButton().isVisible()
               && p.getBandLabel().isVisible() && p.getNextBandButton().isVisible() && p.getBypassButton().isVisible();
    };

    EXPECT_TRUE (controlsShown());
    EXPECT_FALSE (p.getBanner().isVisible());
    EXPECT_TRUE (isActive (nextBand));
    // The curve ends where the area below it begins. When the banner takes the place of the
    // controls, the curve's bottom edge moves to the banner's top edge.
    EXPECT_EQ (p.getAreas().curve.getBottom(), p.getAreas().controls.getY());

    setValue (channel, "coefMd", 1);
    EXPECT_TRUE (p.isCoefficientMode());
    EXPECT_FALSE (controlsShown());
    EXPECT_TRUE (p.getBanner().isVisible());
    EXPECT_EQ (p.getBanner().getText(), "SONARWORKS CALIBRATED EQ");
    EXPECT_EQ (p.getBanner().getBounds(), p.getAreas().banner);
    EXPECT_EQ (p.getAreas().curve.getBottom(), p.getAreas().banner.getY());
    // The curve stays enabled in coefficient mode; only a locked EQ disables it further down.
    EXPECT_TRUE (p.getCurve().isEnabled());
    EXPECT_FALSE (isActive (nextBand));
    EXPECT_FALSE (isActive (previousBand));

    setValue (channel, "coefMd", 0);
    EXPECT_TRUE (controlsShown());
    EXPECT_TRUE (isActive (nextBand));

    // A device that locks the EQ: nothing to edit, and the curve is greyed.
    auto eqControls = addEqControls (channel, true);
    // The parameter was added behind the panel's back, so choosing the same output again makes the
    // panel look for it. From then on a change of its value is enough.
    p.setOutput (3);
    EXPECT_TRUE (controlsShown());
    eqControls.setProperty ("value", 0, nullptr);
    EXPECT_FALSE (p.areEqControlsAvailable());
    EXPECT_FALSE (controlsShown());
    EXPECT_EQ (p.getBanner().getText(), "SONARWORKS PROFILE - EQ NOT AVAILABLE");
    EXPECT_FALSE (p.getCurve().isEnabled());
    EXPECT_FALSE (isActive (nextBand));
}

TEST_F (EqPanelTest, CommandsFiveAndSixAreTheBandStepsWithTheirKeys)
{
    // No device is bound: the description of the commands must not depend on one.
    make();
    juce::Array<juce::CommandID> all;
    panel->getAllCommands (all);
    EXPECT_EQ (all, juce::Array<juce::CommandID> ({ nextBand, previousBand }));

    struct Case { juce::CommandID id; const char* name; const char* description; int key; };

    for (const auto& c : { Case { nextBand, "Next EQ band", "Move to next EQ band", juce::KeyPress::rightKey },
                           Case { previousBand, "Previous EQ band", "Move to previous EQ band", juce::KeyPress::leftKey } })
    {
        juce::ApplicationCommandInfo info (c.id);
        panel->getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, "Gui");
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        // commandModifier is Ctrl on Windows and Linux and Cmd on the Mac.
        EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (c.key, juce::ModifierKeys::commandModifier, 0));
    }

    // Here reset belongs to the unique_ptr, so it destroys the panel. The fixture's destructor
    // does the same again, harmlessly on an empty pointer.
    panel.reset();
    EXPECT_TRUE (routes.empty()) << "a panel that goes takes its routes with it";
}

TEST_F (EqPanelTest, ShortcutsStandDownWhileSuppressedAndWhileATextEditorHasTheFocus)
{
    auto& p = bind (3);
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto has = [] (juce::Button& b, juce::KeyPress key) { return b.isRegisteredForShortcut (key); };

    // A new panel has only M and S.
    EXPECT_TRUE (has (p.getMuteButton(), juce::KeyPress ('m')));
    EXPECT_TRUE (has (p.getSoloButton(), juce::KeyPress ('s')));
    EXPECT_FALSE (has (p.getCopyButton(), juce::KeyPress ('c', ctrl, 0)));

    // Suppressing takes away the band commands as well as the button shortcuts, because the
    // commands have keys of their own.
    p.setShortcutsSuppressed (true);
    EXPECT_FALSE (has (p.getMuteButton(), juce::KeyPress ('m')));
    EXPECT_FALSE (has (p.getSoloButton(), juce::KeyPress ('s')));
    EXPECT_FALSE (isActive (nextBand));

    p.setShortcutsSuppressed (false);
    EXPECT_TRUE (isActive (nextBand));

    struct Case { juce::Button& button; juce::KeyPress key; };

    // The end of suppression registers the full set, including the four shortcuts a new panel does
    // not yet have.
    for (const auto& c : { Case { p.getMuteButton(), juce::KeyPress ('m') }, Case { p.getSoloButton(), juce::KeyPress ('s') },
                           Case { p.getCopyButton(), juce::KeyPress ('c', ctrl, 0) }, Case { p.getPasteButton(), juce::KeyPress ('v', ctrl, 0) },
                           Case { p.getUndoButton(), juce::KeyPress ('z', ctrl, 0) },
                           Case { p.getRedoButton(), juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0) } })
        EXPECT_TRUE (has (c.button, c.key)) << c.button.getName() << " " << c.key.getTextDescription();

    // Typing a name: "m" and "s" are letters, not Mute and Solo.
    juce::TextEditor editor;
    p.addAndMakeVisible (editor);
    juce::Label elsewhere;

    // Calls the focus callback directly, so the test needs neither a window nor real keyboard
    // focus.
    p.globalFocusChanged (&elsewhere);
    EXPECT_TRUE (has (p.getMuteButton(), juce::KeyPress ('m'))) << "a focus outside an editor changes nothing";

    p.globalFocusChanged (&editor);
    EXPECT_TRUE (p.areShortcutsSuppressed());
    EXPECT_FALSE (has (p.getMuteButton(), juce::KeyPress ('m')));
    EXPECT_FALSE (isActive (nextBand));

    // Moving the focus from the editor to another control brings everything back without a call to
    // setShortcutsSuppressed.
    p.globalFocusChanged (&p.getGainSlider());
    EXPECT_FALSE (p.areShortcutsSuppressed());
    EXPECT_TRUE (has (p.getMuteButton(), juce::KeyPress ('m')));
    EXPECT_TRUE (isActive (nextBand));

    // The set-up's own suppression outlasts the editor's focus.
    p.setShortcutsSuppressed (true);
    // There are two separate reasons to suppress, the host's call and a focused editor, and either
    // one is enough. The editor losing the focus must end only its own.
    p.globalFocusChanged (&editor);
    p.globalFocusChanged (nullptr);
    EXPECT_TRUE (p.areShortcutsSuppressed());
    EXPECT_FALSE (has (p.getMuteButton(), juce::KeyPress ('m')));
}

TEST_F (EqPanelTest, ADeviceThatGoesLeavesNothingBound)
{
    auto& p = bind (3);
    // Empty trees and null pointers are how a host says that the device is gone. The panel itself
    // stays alive and must let go of every parameter.
    p.setDevice ({}, {}, 3, nullptr, nullptr);

    EXPECT_FALSE (p.getGainSlider().getParameter().isValid());
    EXPECT_FALSE (p.getMuteButton().getParameter().isValid());
    EXPECT_FALSE (p.getEqBypassButton().getParameter().isValid());
    EXPECT_EQ (p.getCurve().getNumBands(), 0);
    EXPECT_EQ (p.getOutputCombo().getNumItems(), 0);

    p.paste ((int) EqClipboard::PasteType::all);
    // This reset is the panel's own, which sets the EQ back, not that of the unique_ptr. Without a
    // device it must do nothing.
    p.reset();
    EXPECT_FALSE (historyOf (3).canUndo());
}

//==============================================================================
namespace
{
    struct LayoutCase
    {
        // bounds holds only the controls worth checking in that case; names left out are not
        // compared.
        const char* name;
        bool eqWindow;
        int width, height;
        std::map<juce::String, juce::Rectangle<int>> bounds;
    };

    // Finds controls by their component name among the direct children. An unknown name gives an
    // empty rectangle, which then fails against any real expectation.
    juce::Rectangle<int> boundsOfChild (EqPanel& p, const juce::String& name)
    {
        for (auto* child : p.getChildren())
            if (child->getName() == name)
                return child->getBounds();

        return {};
    }

    std::map<juce::String, juce::Rectangle<int>> boundsOf (EqPanel& p)
    {
        // The three knob labels are looked up by name, the other controls through the panel's
        // accessors. A panel without a menu bar reports an empty rectangle for it, as the speaker
        // set-up's case expects.
        return { { "FreqLabel", boundsOfChild (p, "FreqLabel") }, { "GainLabel", boundsOfChild (p, "GainLabel") },
                 { "QualityLabel", boundsOfChild (p, "QualityLabel") }, { "curve", p.getCurve().getBounds() }, { "FREQ", p.getFrequencySlider().getBounds() },
                 { "GAIN", p.getGainSlider().getBounds() }, { "Q", p.getQualitySlider().getBounds() },
                 { "BAND", p.getBandLabel().getBounds() }, { "Previous", p.getPreviousBandButton().getBounds() },
                 { "Next", p.getNextBandButton().getBounds() }, { "Remove", p.getRemoveBandButton().getBounds() },
                 { "Add", p.getAddBandButton().getBounds() }, { "BYPASS EQ", p.getEqBypassButton().getBounds() },
                 { "Undo", p.getUndoButton().getBounds() }, { "Redo", p.getRedoButton().getBounds() },
                 { "BYPASS", p.getBypassButton().getBounds() }, { "Reset", p.getResetButton().getBounds() },
                 { "Paste", p.getPasteButton().getBounds() }, { "Copy", p.getCopyButton().getBounds() },
                 { "S", p.getSoloButton().getBounds() }, { "M", p.getMuteButton().getBounds() },
                 { "combo", p.getOutputCombo().getBounds() }, { "banner", p.getBanner().getBounds() },
                 { "menu", p.getMenuBarComponent() != nullptr ? p.getMenuBarComponent()->getBounds() : juce::Rectangle<int>() } };
    }
}

TEST_F (EqPanelTest, LaysOutItsControlsByTheWidthAndHeightItIsGiven)
{
    using R = juce::Rectangle<int>;
    // The menu bar's 23 pixels push the top row from 20 to 43 and the curve from 65 to 88. The
    // curve ends 120 above the bottom each time: 800 - 680, 400 - 280, 600 - 480. FREQ ends 5
    // pixels more than the gap before GAIN: 272 - 247 = 20 + 5 at the narrowest gap and 638 - 553
    // = 80 + 5 at the widest.
    const LayoutCase cases[] {
        // The EQ window's default size: the gap is at its least (20) and the knobs shrink a little.
        { "EQ window 640 x 800", true, 640, 800,
          { { "menu", R (0, 0, 640, 23) }, { "curve", R (0, 88, 640, 592) }, { "banner", R (0, 735, 640, 65) },
            { "GAIN", R (272, 697, 96, 96) }, { "FREQ", R (161, 702, 86, 86) }, { "Q", R (393, 702, 86, 86) },
            { "GainLabel", R (272, 687, 96, 12) }, { "FreqLabel", R (161, 692, 86, 10) }, { "QualityLabel", R (393, 692, 86, 10) },
            { "BAND", R (48, 719, 65, 13) }, { "Previous", R (34, 711, 22, 29) }, { "Next", R (105, 711, 22, 29) },
            { "Remove", R (54, 742, 23, 18) }, { "Add", R (83, 742, 23, 18) },
            { "BYPASS EQ", R (529, 743, 91, 26) }, { "Redo", R (580, 711, 27, 26) }, { "Undo", R (543, 711, 27, 26) },
            { "combo", R (27, 43, 280, 25) }, { "S", R (563, 43, 25, 25) }, { "M", R (526, 43, 25, 25) } } },
        // The speaker set-up at the widest gap (80) and full scale.
        { "set-up 1372 x 400", false, 1372, 400,
          { { "menu", R() }, { "curve", R (0, 65, 1372, 215) }, { "banner", R (0, 335, 1372, 65) },
            { "GAIN", R (638, 297, 96, 96) }, { "FREQ", R (467, 302, 86, 86) }, { "Q", R (819, 302, 86, 86) },
            { "BAND", R (201, 319, 65, 13) }, { "Previous", R (187, 311, 22, 29) }, { "Next", R (258, 311, 22, 29) },
            { "Remove", R (207, 342, 23, 18) }, { "Add", R (236, 342, 23, 18) },
            { "BYPASS EQ", R (1121, 343, 120, 26) }, { "Redo", R (1186, 311, 27, 26) }, { "Undo", R (1149, 311, 27, 26) },
            { "combo", R (27, 20, 280, 25) }, { "BYPASS", R (1258, 20, 87, 25) }, { "Reset", R (1208, 20, 25, 25) },
            { "Paste", R (1171, 20, 25, 25) }, { "Copy", R (1134, 20, 25, 25) }, { "S", R (1084, 20, 25, 25) },
            { "M", R (1047, 20, 25, 25) } } },
        // Narrower than 492 px: the gap stays 20 and the knobs scale by 400 / 652.
        { "set-up 400 x 600", false, 400, 600,
          { { "curve", R (0, 65, 400, 415) }, { "GAIN", R (165, 510, 69, 69) }, { "FREQ", R (81, 515, 58, 58) },
            { "Q", R (259, 515, 58, 58) }, { "FreqLabel", R (81, 505, 58, 8) } } },
    };

    for (const auto& c : cases)
    {
        // A new panel for each case and no device bound, so the layout depends only on the kind of
        // host and the size.
        auto& p = make (c.eqWindow, c.width, c.height);
        const auto actual = boundsOf (p);

        // at throws for a name that boundsOf does not know, so a misspelt name in the table cannot
        // pass as an empty rectangle.
        for (const auto& [name, expected] : c.bounds)
            EXPECT_EQ (actual.at (name), expected) << c.name << ": " << name;
    }
}

TEST_F (EqPanelTest, OffersItsControlsToScreenReadersInAFixedOrder)
{
    auto& p = make();
    EXPECT_EQ (p.getTitle(), "EQ Panel");
    EXPECT_TRUE (p.isFocusContainer());

    // An empty title means that only the focus order is checked, as for the output combo.
    struct Case { juce::Component& component; const char* title; int order; };

    for (const auto& c : { Case { p.getOutputCombo(), "", 1 }, Case { p.getMuteButton(), "Mute", 2 }, Case { p.getSoloButton(), "Solo", 3 },
                           Case { p.getCopyButton(), "Copy", 4 }, Case { p.getPasteButton(), "Paste", 5 }, Case { p.getResetButton(), "Reset", 6 },
                           Case { p.getBypassButton(), "Bypass", 7 }, Case { p.getPreviousBandButton(), "Previous Band", 8 },
                           Case { p.getNextBandButton(), "Next Band", 9 }, Case { p.getRemoveBandButton(), "Remove Band", 10 },
                           Case { p.getAddBandButton(), "Add Band", 11 }, Case { p.getFrequencySlider(), "Frequency", 12 },
                           Case { p.getGainSlider(), "Gain", 13 }, Case { p.getQualitySlider(), "Quality", 14 },
                           Case { p.getUndoButton(), "Undo", 15 }, Case { p.getRedoButton(), "Redo", 16 },
                           Case { p.getEqBypassButton(), "EQ Bypass", 17 } })
    {
        EXPECT_EQ (c.component.getExplicitFocusOrder(), c.order) << c.title;

        if (*c.title != 0)
        {
            EXPECT_EQ (c.component.getTitle(), c.title);
        }
    }

    // The curve and the band label are kept from screen readers; the knobs and buttons listed
    // above stand for them.
    EXPECT_FALSE (p.getCurve().isAccessible());
    EXPECT_FALSE (p.getBandLabel().isAccessible());
    // The text a new panel starts with, before any device has been bound.
    EXPECT_EQ (p.getBanner().getText(), "SONARWORKS CALIBRATED EQ");
    EXPECT_NE (p.getBanner().getIcon(), nullptr) << "the lock";
}

/*
 * Checks what an EqClipboard keeps of a copied output and channel, and which values a paste then
 * writes into another pair. A typical test sets values on output and channel 1 of the fixture
 * device, copies them, and pastes into number 2 through short-lived parameter models that share
 * one undo manager. The outcome is read back from the value trees, not from the models. Source
 * values have to be set before the copy, because the clipboard does not follow later changes.
 */
#include "control_app/widgets/dsp/DspParameterModel.h"
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/OutputParameterModel.h"
#include "tests/control_app/widgets/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test::dsp;
namespace names = parameterNames;

namespace
{
    using PasteType = EqClipboard::PasteType;

    class EqClipboardTest : public ::testing::Test
    {
    protected:
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        std::shared_ptr<juce::UndoManager> undoManager = std::make_shared<juce::UndoManager>();
        EqClipboard clipboard;

        // Output and channel 1 are copied with values of their own; 2 is pasted into.
        juce::ValueTree sourceOutput = outputOf (fixture, 1), sourceChannel = channelOf (fixture, 1);
        juce::ValueTree targetOutput = outputOf (fixture, 2), targetChannel = channelOf (fixture, 2);

        // The values compared later must differ from what the fixture holds in output and channel
        // 2. Otherwise targetValuesLikeSource() would count a value as pasted although nothing was
        // written.
        void giveSourceValuesOfItsOwn()
        {
            setValue (sourceOutput, names::trim, -6.0);
            setValue (sourceOutput, names::delay, 3.5);
            setValue (sourceOutput, names::delayOn, 1);
            setValue (sourceChannel, names::crossover, 250);
            setValue (sourceChannel, names::crossoverOn, 1);

            for (int i = 0; i < 20; ++i)
            {
                const auto band = bandOf (sourceChannel, i);
                setValue (band, names::bandType, 9);
                setValue (band, names::gain, -3.0);
                setValue (band, names::frequency, 1000);
                setValue (band, names::quality, 1.5);
            }
        }

        void copySource()
        {
            clipboard.copyChannel (sourceChannel);
            clipboard.copyOutput (sourceOutput);
        }

        void pasteIntoTarget (int type, const juce::StringArray& bandParameters = EqClipboard::allBandParameters,
                              bool eqControlsAvailable = true)
        {
            // The models live only for this paste, but the undo manager is shared and outlives
            // them, so a test can still undo after this method returns.
            OutputParameterModel output (targetOutput, fixture.service, undoManager);
            DspParameterModel channel (targetChannel, fixture.service, undoManager);
            // Starts a transaction of its own, so that one undo() takes back this paste and
            // nothing done before it.
            undoManager->beginNewTransaction();
            clipboard.paste (type, { &output, &channel, bandParameters, eqControlsAvailable });
        }

        /** The names of the target's values that differ from the source's. */
        juce::StringArray targetValuesLikeSource() const
        {
            // A name is listed when target and source hold equal values. With source values of its
            // own that means the paste wrote it; an empty list means the target was left alone.
            juce::StringArray same;

            for (const auto& name : { names::trim, names::delay, names::delayOn })
                if (valueOf (targetOutput, name) == valueOf (sourceOutput, name))
                    same.add (name);

            for (const auto& name : { names::crossover, names::crossoverOn })
                if (valueOf (targetChannel, name) == valueOf (sourceChannel, name))
                    same.add (name);

            // Band 3 stands for all twenty, which giveSourceValuesOfItsOwn() fills alike. The
            // prefix keeps band names apart from those of the output and channel.
            for (const auto& name : EqClipboard::allBandParameters)
                if (valueOf (bandOf (targetChannel, 3), name) == valueOf (bandOf (sourceChannel, 3), name))
                    same.add ("band " + name);

            return same;
        }
    };
}

TEST_F (EqClipboardTest, HoldsNothingBeforeTheFirstCopySoAPasteWritesNothing)
{
    EXPECT_FALSE (clipboard.getChannelParameter (names::crossover).isValid());
    EXPECT_FALSE (clipboard.getOutputParameter (names::trim).isValid());
    EXPECT_FALSE (clipboard.getBandParameter (0, names::gain).isValid());

    // Asks for everything, so an empty clipboard is the only reason for the undo manager to have
    // nothing to undo.
    pasteIntoTarget (static_cast<int> (PasteType::all));
    EXPECT_FALSE (undoManager->canUndo());
}

TEST_F (EqClipboardTest, KeepsTheChannelsBandsOnlyWhenItIsNotInCoefficientMode)
{
    // A void coefficientMode means that the parameter is removed from the channel, not that it is
    // set to an empty value.
    struct Case { const char* what; juce::var coefficientMode; bool bandsKept; };

    for (const auto& c : { Case { "coefficient mode off", 0, true },
                           Case { "coefficient mode on", 1, false },
                           Case { "no coefficient mode", juce::var(), false } })
    {
        // The case before changed or removed the parameter, so the device is loaded again and the
        // channel fetched from the new tree. The clipboard is deliberately not renewed: the second
        // case also shows that bands kept by the first copy are dropped by the next one.
        fixture = tavra::test::loadFixtureDevice();
        sourceChannel = channelOf (fixture, 1);

        if (c.coefficientMode.isVoid())
            sourceChannel.removeChild (parameterOf (sourceChannel, names::coefficientMode), nullptr);
        else
            setValue (sourceChannel, names::coefficientMode, c.coefficientMode);

        clipboard.copyChannel (sourceChannel);

        EXPECT_EQ (clipboard.getBandParameter (3, names::gain).isValid(), c.bandsKept) << c.what;
        // The channel's own parameters are kept in all three cases; only the bands depend on the
        // mode.
        EXPECT_EQ ((int) clipboard.getChannelParameter (names::crossover)[ids::value], 100) << c.what;
        EXPECT_TRUE (clipboard.getChannelParameter ("eqByps").isValid()) << c.what;
    }
}

TEST_F (EqClipboardTest, IsASnapshotThatDoesNotFollowTheDevice)
{
    copySource();
    setValue (sourceOutput, names::trim, 7.0);
    EXPECT_EQ ((double) clipboard.getOutputParameter (names::trim)[ids::value], 0.0);
}

TEST_F (EqClipboardTest, HasNoParameterOfABandItDoesNotHold)
{
    copySource();
    EXPECT_TRUE (clipboard.getBandParameter (19, names::gain).isValid());
    EXPECT_FALSE (clipboard.getBandParameter (20, names::gain).isValid());
}

TEST_F (EqClipboardTest, ASecondOutputCopyReplacesTheFirstWhole)
{
    clipboard.copyOutput (sourceOutput);
    clipboard.copyOutput (outputOf (fixture, 17));   // a headphone output: no trim, no delay

    EXPECT_FALSE (clipboard.getOutputParameter (names::trim).isValid());
    EXPECT_FALSE (clipboard.getOutputParameter (names::delay).isValid());
    // Shows that the second copy really arrived, and that the two checks above do not pass merely
    // because the clipboard was emptied.
    EXPECT_TRUE (clipboard.getOutputParameter ("Vol").isValid());
}

TEST_F (EqClipboardTest, PastesWhatEachTypeNamesAndNothingElse)
{
    struct Case { PasteType type; juce::StringArray pasted; };

    // The names stand in the order in which targetValuesLikeSource() adds them, since the arrays
    // are compared element by element.
    const Case cases[] = {
        { PasteType::all, { "Trim", "Dly", "DlyOn", "X", "XOn", "band T", "band G", "band F", "band Q" } },
        { PasteType::eq, { "band T", "band G", "band F", "band Q" } },
        { PasteType::trim, { "Trim" } },
        { PasteType::delay, { "Dly", "DlyOn" } },
        { PasteType::crossover, { "X", "XOn" } },
    };

    for (const auto& c : cases)
    {
        // Without a new device the values pasted by the case before would still be in the target:
        // after "all", the "eq" case would list nine names instead of four. The four trees must be
        // fetched again, as they belong to the old device.
        fixture = tavra::test::loadFixtureDevice();
        sourceOutput = outputOf (fixture, 1), sourceChannel = channelOf (fixture, 1);
        targetOutput = outputOf (fixture, 2), targetChannel = channelOf (fixture, 2);
        giveSourceValuesOfItsOwn();
        copySource();

        pasteIntoTarget (static_cast<int> (c.type));

        EXPECT_EQ (targetValuesLikeSource(), c.pasted) << EqClipboard::getPasteTypeText (static_cast<int> (c.type));
    }
}

TEST_F (EqClipboardTest, PastesTheBandParametersTheCallerNamesAsOneUndoStep)
{
    giveSourceValuesOfItsOwn();
    copySource();

    pasteIntoTarget (static_cast<int> (PasteType::all), EqClipboard::bandLevels);

    // "band T" is missing because bandLevels does not name it; the output and channel values are
    // not affected by the band list.
    EXPECT_EQ (targetValuesLikeSource(),
               juce::StringArray ({ "Trim", "Dly", "DlyOn", "X", "XOn", "band G", "band F", "band Q" }));

    undoManager->undo();
    EXPECT_TRUE (targetValuesLikeSource().isEmpty());
}

TEST_F (EqClipboardTest, LeavesTheBandsOfATargetInCoefficientModeOrWithoutEqControls)
{
    giveSourceValuesOfItsOwn();
    copySource();

    // The target's bands could take the values here; only the flag for the EQ controls holds them
    // back.
    pasteIntoTarget (static_cast<int> (PasteType::eq), EqClipboard::allBandParameters, false);
    EXPECT_TRUE (targetValuesLikeSource().isEmpty());

    // The mode blocks the bands alone, so a paste of everything still writes the five output and
    // channel values.
    setValue (targetChannel, names::coefficientMode, 1);
    pasteIntoTarget (static_cast<int> (PasteType::all));
    EXPECT_EQ (targetValuesLikeSource(), juce::StringArray ({ "Trim", "Dly", "DlyOn", "X", "XOn" }));
}

TEST_F (EqClipboardTest, CopiedInCoefficientModePastesNoEq)
{
    giveSourceValuesOfItsOwn();
    // Has to come before copySource(), because the bands are left out at the copy. The target is
    // not in coefficient mode, so nothing on its side stops the paste.
    setValue (sourceChannel, names::coefficientMode, 1);
    copySource();

    pasteIntoTarget (static_cast<int> (PasteType::eq));
    EXPECT_TRUE (targetValuesLikeSource().isEmpty());
}

TEST_F (EqClipboardTest, NamesThePasteTypesAsTheMenusShowThem)
{
    // paste() takes the type as a plain int, so the numbers are written out here instead of being
    // taken from the enum; a renumbering would then show up as a wrong text.
    EXPECT_EQ (EqClipboard::getPasteTypeText (1), "ALL");
    EXPECT_EQ (EqClipboard::getPasteTypeText (2), "EQ");
    EXPECT_EQ (EqClipboard::getPasteTypeText (3), "TRIM");
    EXPECT_EQ (EqClipboard::getPasteTypeText (4), "DELAY");
    EXPECT_EQ (EqClipboard::getPasteTypeText (5), "CROSSOVER");
    EXPECT_EQ (EqClipboard::getPasteTypeText (0), "");
}

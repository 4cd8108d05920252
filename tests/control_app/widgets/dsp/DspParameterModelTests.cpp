/*
 * Checks the models that stand between the DSP widgets and the parameter nodes of an output, a
 * channel and its filter bands. A model binds the named parameters its node has and the device
 * lets be edited; writes and resets pass through the value model and, where an undo manager is
 * given, are recorded there. The channel model also chooses which bands to expose, so a band's
 * position in the model can differ from its index. Tests usually arrange the tree first, build a
 * model from it and then compare the nodes or the model's answers.
 */
#include "control_app/widgets/dsp/DspParameterModel.h"
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/OutputParameterModel.h"
#include "tests/control_app/widgets/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test::dsp;
namespace names = parameterNames;

namespace
{
    // Output and channel are looked up in the fixture and so are declared after it. Both kinds of
    // model get the same undo manager, which lets one transaction span writes from either.
    class DspParameterModelTest : public ::testing::Test
    {
    protected:
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();
        std::shared_ptr<juce::UndoManager> undoManager = std::make_shared<juce::UndoManager>();
        juce::ValueTree output = outputOf (fixture, 1);
        juce::ValueTree channel = channelOf (fixture, 1);

        // Builds a new model from the tree as it is at the call, so a test that changes the bands
        // or the editable flags does so beforehand.
        DspParameterModel makeChannelModel() const   { return { channel, fixture.service, undoManager }; }
        OutputParameterModel makeOutputModel() const { return { output, fixture.service, undoManager }; }

        std::vector<int> bandIndexesOf (const DspParameterModel& model) const
        {
            std::vector<int> indexes;

            for (int i = 0; i < model.getNumBands(); ++i)
                indexes.push_back (model.getBand (i)->getIndex());

            return indexes;
        }

        // Gives the types to bands with consecutive indexes: starting at 16, the list 11, 4, 6, 6
        // goes to bands 16, 17, 18 and 19.
        void setBandTypes (int firstIndex, std::initializer_list<int> types)
        {
            for (auto type : types)
                setValue (bandOf (channel, firstIndex++), names::bandType, type);
        }
    };

    // The end is not included: range (0, 16) gives 0 to 15.
    std::vector<int> range (int first, int end)
    {
        std::vector<int> values;

        for (int i = first; i < end; ++i)
            values.push_back (i);

        return values;
    }

    // Appends the listed indexes to a copy. The callers spell out the initializer_list type
    // because a bare braced list cannot be an operand of +.
    std::vector<int> operator+ (std::vector<int> a, std::initializer_list<int> b)
    {
        a.insert (a.end(), b);
        return a;
    }
}

TEST_F (DspParameterModelTest, BindsOnlyTheNamesItsPartCarries)
{
    const auto channelModel = makeChannelModel();
    const auto outputModel = makeOutputModel();

    // On the TAVRA trim and delay belong to the output, not to its room-correction channel.
    for (const auto& name : { names::crossover, names::crossoverOn, names::coefficientMode })
        EXPECT_TRUE (channelModel.isBound (name)) << name;

    for (const auto& name : { names::trim, names::delay, names::delayOn })
    {
        EXPECT_FALSE (channelModel.isBound (name)) << name;
        EXPECT_TRUE (outputModel.isBound (name)) << name;
    }

    EXPECT_FALSE (outputModel.isBound (names::crossover));
}

TEST_F (DspParameterModelTest, WritesThroughTheValueModelAndRecordsTheWriteForUndo)
{
    auto model = makeOutputModel();

    model.setParameterValue (names::trim, 40.0);   // the trim's range ends at 12 dB
    EXPECT_EQ ((double) valueOf (output, names::trim), 12.0);

    // The value recorded for undo is the one before the write, so the trim returns to 0 and not to
    // some step between 40 and 12.
    undoManager->undo();
    EXPECT_EQ ((double) valueOf (output, names::trim), 0.0);
}

TEST_F (DspParameterModelTest, WritesWithoutAnUndoManagerUnrecorded)
{
    OutputParameterModel model (output, fixture.service, nullptr);

    model.setParameterValue (names::delay, 2.5);
    EXPECT_EQ ((double) valueOf (output, names::delay), 2.5);
    EXPECT_EQ (model.getUndoManager(), nullptr);
}

TEST_F (DspParameterModelTest, LeavesAParameterTheDeviceMarksNotEditableUnboundAndUnchanged)
{
    // The flag is tried once as a bool and once as the number 0; both must count as not editable.
    parameterOf (output, names::trim).setProperty (ids::editable, false, nullptr);
    // A default that differs from the current 1.0 makes a reset visible: had it gone through, the
    // delay would read 3.0.
    parameterOf (output, names::delay).setProperty (ids::defaultValue, 3.0, nullptr);
    parameterOf (output, names::delay).setProperty (ids::editable, 0, nullptr);
    setValue (output, names::delay, 1.0);
    auto model = makeOutputModel();

    model.setParameterValue (names::trim, 5.0);
    model.resetToDefault (names::delay);

    EXPECT_FALSE (model.isBound (names::trim));
    EXPECT_EQ ((double) valueOf (output, names::trim), 0.0);
    EXPECT_EQ ((double) valueOf (output, names::delay), 1.0);
    EXPECT_TRUE (model.isBound (names::delayOn));   // no "editable" at all: editable
    // Neither the refused write nor the refused reset may leave an entry in the history, or an
    // undo would appear to do nothing.
    EXPECT_FALSE (undoManager->canUndo());
}

TEST_F (DspParameterModelTest, BindsABandsQOnlyWhereTheDeviceLetsItBeEdited)
{
    // The fixture's Q is editable ("1") on the parametric bands and not ("0") on the shelves.
    const auto model = makeChannelModel();
    EXPECT_TRUE (model.getBand (0)->isBound (names::quality));
    EXPECT_FALSE (model.getBand (16)->isBound (names::quality));
    // Position 16 holds the band with index 17, because band 16 is no shelf and lies beyond the
    // limit of 16 bands.
    EXPECT_EQ (model.getBand (16)->getIndex(), 17);
}

TEST_F (DspParameterModelTest, ResetsToTheNodesDefaultElseTheModelsThroughTheConstrain)
{
    auto model = makeOutputModel();
    setValue (output, names::trim, 6.0);
    setValue (output, names::delay, 6.0);
    // Only the trim gets a default of its own, one beyond its range. The delay has none on its
    // node, so its reset has to fall back to the value model.
    parameterOf (output, names::trim).setProperty (ids::defaultValue, 50.0, nullptr);

    model.resetToDefault (names::trim);
    model.resetToDefault (names::delay);

    EXPECT_EQ ((double) valueOf (output, names::trim), 12.0);   // 50 held to the range
    EXPECT_EQ ((double) valueOf (output, names::delay), 0.0);   // the model's default
}

TEST_F (DspParameterModelTest, ReportsCoefficientModeFromCoefMdAndWhereThereIsNone)
{
    EXPECT_FALSE (makeChannelModel().isCoefficientMode());

    // This model is built while the mode is still off, so the answer after the next line shows
    // that the value is read from the node and not kept from construction.
    const auto model = makeChannelModel();
    setValue (channel, names::coefficientMode, 1);
    EXPECT_TRUE (model.isCoefficientMode());   // follows the node

    // An output has no such parameter, and its absence counts as coefficient mode.
    EXPECT_TRUE (makeOutputModel().isCoefficientMode());

    parameterOf (channel, names::coefficientMode).setProperty (ids::editable, false, nullptr);
    // The value is 0, which would mean "off" for an editable parameter. As the device does not let
    // it be edited, a new model must still answer true.
    setValue (channel, names::coefficientMode, 0);
    EXPECT_TRUE (makeChannelModel().isCoefficientMode());

    channel.removeChild (parameterOf (channel, names::coefficientMode), nullptr);
    EXPECT_TRUE (makeChannelModel().isCoefficientMode());
}

TEST_F (DspParameterModelTest, ExposesTheBandLimitsBandsAndOneShelfOfEachKindBeyondIt)
{
    // The types are those of bands 16 to 19, the ones around and beyond the usual limit. A void
    // maxBands stands for a device that gives no limit.
    struct Case
    {
        const char* what;
        std::initializer_list<int> typesFrom16;
        juce::var maxBands;
        std::vector<int> expected;
    };

    // Types 4 and 5 count as one kind of shelf, 6 and 7 as the other. In the third row band 16
    // (type 5) and band 18 (type 7) are the first of their kinds, so 17 and 19 are left out. With
    // a limit of 8, bands 0 to 7 stay and the shelves 17 and 18 are still added.
    const Case cases[] = {
        { "the fixture's shelves", { 11, 4, 6, 6 }, 16, range (0, 16) + std::initializer_list<int> { 17, 18 } },
        { "a low shelf, then two high ones", { 4, 6, 6, 7 }, 16, range (0, 17) + std::initializer_list<int> { 17 } },
        { "only the first of each kind", { 5, 4, 7, 6 }, 16, range (0, 17) + std::initializer_list<int> { 18 } },
        { "no shelf", { 11, 11, 8, 8 }, 16, range (0, 16) },
        { "a smaller limit", { 11, 4, 6, 6 }, 8, range (0, 8) + std::initializer_list<int> { 17, 18 } },
        { "no limit given: 16", { 4, 4, 7, 7 }, juce::var(), range (0, 17) + std::initializer_list<int> { 18 } },
    };

    for (const auto& c : cases)
    {
        // A new fixture removes the types and the limit set by the row before. The channel has to
        // be fetched again, as the old handle still refers to the previous tree.
        fixture = tavra::test::loadFixtureDevice();
        channel = channelOf (fixture, 1);
        setBandTypes (16, c.typesFrom16);
        auto roomCorrection = fixture.state.getChildWithName (ids::RoomCorrection);

        if (c.maxBands.isVoid())
            roomCorrection.removeProperty (ids::maxFBands, nullptr);
        else
            roomCorrection.setProperty (ids::maxFBands, c.maxBands, nullptr);

        EXPECT_EQ (bandIndexesOf (makeChannelModel()), c.expected) << c.what;
    }
}

TEST_F (DspParameterModelTest, GivesNoModelToABandWithoutIndexAndTypeZeroToOneWithoutType)
{
    bandOf (channel, 2).removeProperty (ids::index, nullptr);
    auto band5 = bandOf (channel, 5);
    band5.removeChild (parameterOf (band5, names::bandType), nullptr);

    const auto model = makeChannelModel();

    // The fixture exposes 18 bands, and the one without an index drops out. The later ones move
    // up, so position 2 holds index 3 and position 4 holds index 5.
    EXPECT_EQ (model.getNumBands(), 17);
    EXPECT_EQ (model.getBand (2)->getIndex(), 3);
    EXPECT_EQ (model.getBand (4)->getIndex(), 5);
    EXPECT_EQ (model.getBand (4)->getType(), 0);
    // An untouched band as a comparison: its type is read from its node, so the 0 above comes from
    // the missing parameter.
    EXPECT_EQ (model.getBand (0)->getType(), 8);
}

TEST_F (DspParameterModelTest, HasNoBandOutsideItsPositions)
{
    const auto model = makeChannelModel();
    EXPECT_EQ (model.getBand (model.getNumBands()), nullptr);
    EXPECT_EQ (model.getBand (-1), nullptr);
}

TEST_F (DspParameterModelTest, UndoesTwoWritesOfOneTransactionTogether)
{
    auto channelModel = makeChannelModel();
    auto outputModel = makeOutputModel();
    // Sets a starting value other than 0 directly on the node, so that the last undo has a
    // distinct value to return to.
    setValue (output, names::trim, 1.0);

    undoManager->beginNewTransaction();
    // The two writes come from different models but share the undo manager and the transaction
    // begun above. A model that began a transaction of its own for each write would split them.
    outputModel.setParameterValue (names::trim, -4.0);
    channelModel.getBand (3)->setParameterValue (names::gain, 6.0);
    undoManager->beginNewTransaction();
    channelModel.setParameterValue (names::crossover, 200);

    // The first undo takes back only the crossover, from 200 to 100; the trim stays at -4 until
    // the second one, which restores trim and gain together.
    undoManager->undo();
    EXPECT_EQ ((double) valueOf (output, names::trim), -4.0);
    EXPECT_EQ ((int) valueOf (channel, names::crossover), 100);

    undoManager->undo();
    EXPECT_EQ ((double) valueOf (output, names::trim), 1.0);
    EXPECT_EQ ((double) valueOf (bandOf (channel, 3), names::gain), 0.0);
}

/*
 * Checks that the registry gives each output of the bound device an undo manager of its own, and
 * that holders of a manager survive a change of device. Binding replaces the whole set of
 * managers, and lookups by output index return null for an index without one. The registry is a
 * singleton, so the tests depend on starting with a fresh one.
 */
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/OutputParameterModel.h"
#include "tests/control_app/widgets/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace tavra::test::dsp;

namespace
{
    class UndoManagerRegistryTest : public ::testing::Test
    {
    protected:
        // Declared before the fixture and so constructed first and destroyed last. The first test
        // needs a registry to which no earlier test has bound a device.
        FreshUndoManagerRegistry freshRegistry;
        tavra::test::FixtureDevice fixture = tavra::test::loadFixtureDevice();

        void bind (const juce::ValueTree& device)   { UndoManagerRegistry::getInstance()->setState (device); }
    };
}

TEST_F (UndoManagerRegistryTest, HandsOutNoManagerBeforeADeviceIsBound)
{
    EXPECT_EQ (UndoManagerRegistry::getUndoManager (0), nullptr);
    EXPECT_EQ (UndoManagerRegistry::getSharedUndoManager (0), nullptr);
}

TEST_F (UndoManagerRegistryTest, GivesEachOfTheTavrasNineteenOutputsItsOwnManagerAndNoneBeyond)
{
    bind (fixture.device);

    // A set drops duplicates, so a size of 19 proves that no two outputs share a manager.
    std::set<juce::UndoManager*> managers;

    for (int index = 0; index < 19; ++index)
    {
        auto* manager = UndoManagerRegistry::getUndoManager (index);
        ASSERT_NE (manager, nullptr) << index;
        EXPECT_EQ (manager, UndoManagerRegistry::getSharedUndoManager (index).get());
        managers.insert (manager);
    }

    EXPECT_EQ (managers.size(), 19u);
    EXPECT_EQ (UndoManagerRegistry::getUndoManager (19), nullptr);
    EXPECT_EQ (UndoManagerRegistry::getUndoManager (-1), nullptr);
}

TEST_F (UndoManagerRegistryTest, BindingADeviceWithoutOutputsOrStateLeavesItEmpty)
{
    bind (fixture.device);
    // The first bind has filled the registry, so the count of 0 shows that binding drops the old
    // managers even when there are no outputs to make new ones for.
    fixture.state.removeChild (fixture.state.getChildWithName (ids::Outputs), nullptr);
    bind (fixture.device);
    EXPECT_EQ (UndoManagerRegistry::getInstance()->getNumUndoManagers(), 0);

    bind (juce::ValueTree (ids::Device));
    EXPECT_EQ (UndoManagerRegistry::getUndoManager (0), nullptr);
}

TEST_F (UndoManagerRegistryTest, UndoingAnOutputsTrimLeavesTheNextOutputsHistoryAlone)
{
    bind (fixture.device);
    OutputParameterModel three (outputOf (fixture, 3), fixture.service, UndoManagerRegistry::getSharedUndoManager (3));
    OutputParameterModel four (outputOf (fixture, 4), fixture.service, UndoManagerRegistry::getSharedUndoManager (4));

    three.setParameterValue (parameterNames::trim, -3.0);
    // If both outputs shared one manager, this would put the 5.0 into a later transaction, and the
    // undo below would take that back instead of the -3.0.
    UndoManagerRegistry::getUndoManager (3)->beginNewTransaction();
    four.setParameterValue (parameterNames::trim, 5.0);

    UndoManagerRegistry::getUndoManager (3)->undo();

    EXPECT_EQ ((double) valueOf (outputOf (fixture, 3), parameterNames::trim), 0.0);
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 4), parameterNames::trim), 5.0);
    EXPECT_TRUE (UndoManagerRegistry::getUndoManager (4)->canUndo());
}

// Binding a device used to destroy every manager handed out, so an editor not rebound to the new device
// wrote through freed memory.
TEST_F (UndoManagerRegistryTest, AHolderKeepsAWorkingManagerWhenTheRegistryMovesOnOrGoes)
{
    bind (fixture.device);
    OutputParameterModel three (outputOf (fixture, 3), fixture.service, UndoManagerRegistry::getSharedUndoManager (3));
    three.setParameterValue (parameterNames::trim, -3.0);
    auto* heldManager = three.getUndoManager();

    bind (fixture.device);

    // The model still owns the old manager, so its address cannot have been reused and the
    // comparison of pointers is meaningful.
    EXPECT_NE (UndoManagerRegistry::getUndoManager (3), heldManager);
    EXPECT_FALSE (UndoManagerRegistry::getUndoManager (3)->canUndo());

    UndoManagerRegistry::deleteInstance();

    ASSERT_TRUE (heldManager->canUndo());
    // Keeps the 4.0 apart from the -3.0 recorded earlier, so the two undos go from 4.0 to -3.0 and
    // then to 0.0. The older step was recorded before the rebind and must still be there.
    heldManager->beginNewTransaction();
    three.setParameterValue (parameterNames::trim, 4.0);
    heldManager->undo();
    heldManager->undo();
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 3), parameterNames::trim), 0.0);
}

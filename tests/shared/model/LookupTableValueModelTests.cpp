/*
 * Checks a value model whose permitted values are the entries of a table. Input is first brought
 * to an entry, the highest one that is not above it, and index, name, unit and display text follow
 * from that entry. The trees come from a test helper and the models from the default factories.
 */
#include "shared/model/values/LookupTableValueModel.h"
#include "shared/model/values/ValueModelService.h"
#include "tests/support/models/ValueModelTrees.h"

#include <gtest/gtest.h>

using namespace shared;
using tavra::test::makeLookupVm;

namespace
{
    // The cast gives null if the factories choose another kind of model for the tree.
    std::shared_ptr<LookupTableValueModel> makeLookup (const juce::ValueTree& vm)
    {
        return std::dynamic_pointer_cast<LookupTableValueModel> (createValueModel (makeDefaultValueModelFactories(), vm));
    }

    // The gaps are 26, 16 and 16, so an entry can be found by comparing values but not by dividing
    // by a step.
    juce::ValueTree fourSteps()
    {
        return makeLookupVm ({ { { "value", 0 }, { "name", "Off" } },
                                 { { "value", 26 }, { "name", "Low" } },
                                 { { "value", 42 }, { "name", "Mid" } },
                                 { { "value", 58 }, { "name", "High" } } });
    }
}

TEST (LookupTableValueModel, PicksTheHighestEntryNotAboveTheValue)
{
    const auto model = makeLookup (fourSteps());

    // 41.9 gives 26 and not the nearer 42, since nothing is rounded. -5 lies below the table and
    // gets the lowest entry, a void counts as 0, and the text "45" is taken as a number.
    const std::pair<juce::var, int> cases[] = {
        { 30, 26 }, { -5, 0 }, { 100, 58 }, { 26, 26 }, { 41.9, 26 }, { 42, 42 }, { 58, 58 }, { juce::var(), 0 }, { "45", 42 },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ ((int) model->constrain (in), out) << "constrain(" << in.toString() << ")";

    EXPECT_EQ (model->getNumSteps(), 4);
    EXPECT_EQ ((int) model->getRange().getStart(), 0);
    EXPECT_EQ ((int) model->getRange().getEnd(), 58);
}

TEST (LookupTableValueModel, LooksEntriesUpByValueAndByIndex)
{
    const auto model = makeLookup (fourSteps());

    EXPECT_EQ (model->indexOfValue (45), 2);
    EXPECT_EQ (model->indexOfValue (-1), 0);
    EXPECT_EQ ((int) model->getValueAt (1), 26);
    EXPECT_EQ (model->getNameAt (2).toString(), "Mid");
    // An index outside the table gives a void, whereas a value outside it is brought to the first
    // or last entry.
    EXPECT_TRUE (model->getValueAt (4).isVoid());
    EXPECT_TRUE (model->getNameAt (4).isVoid());
    EXPECT_TRUE (model->getNameAt (-1).isVoid());
    EXPECT_EQ (model->getDisplayText (50), "Mid");
}

TEST (LookupTableValueModel, PairsNamesAndUnitsWithValuesOnlyWhenEveryEntryHasOne)
{
    const auto rates = makeLookup (makeLookupVm ({ { { "value", 44100 }, { "name", "44.1" }, { "displayUnit", "kHz" } },
                                                     { { "value", 48000 }, { "name", "48" }, { "displayUnit", "kHz" } } }));
    EXPECT_EQ (rates->getDisplayText (48000), "48 kHz");
    EXPECT_EQ (rates->getDisplayUnitAt (0).toString(), "kHz");

    // Only the last entry is named: the one name must not be shown for the first entry.
    const auto partlyNamed = makeLookup (makeLookupVm ({ { { "value", 0 } }, { { "value", 1 }, { "name", "On" } } }));
    // names holds just the one name found, so names[0] is "On", which belongs to value 1 at index
    // 1. With the counts unequal the lists cannot be paired, and the display falls back to the
    // number.
    EXPECT_EQ (partlyNamed->names.size(), 1);
    EXPECT_TRUE (partlyNamed->getNameAt (0).isVoid());
    EXPECT_EQ (partlyNamed->getDisplayText (0), "0");
}

TEST (LookupTableValueModel, AnEmptyTableAllowsNothing)
{
    const auto model = makeLookup (makeLookupVm ({}));

    // A void and not 0, which would look like a permitted value. The index is -1 for the same
    // reason, and the text is simply the input.
    EXPECT_TRUE (model->constrain (5).isVoid());
    EXPECT_TRUE (model->getRange().getStart().isVoid());
    EXPECT_EQ (model->getNumSteps(), 0);
    EXPECT_EQ (model->indexOfValue (5), -1);
    EXPECT_EQ (model->getDisplayText (5), "5");
}

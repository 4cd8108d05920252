/*
 * Checks the lookup of param nodes by name, both through a whole tree and among direct children
 * only. The tests share a small router tree in which one name occurs at two depths, and the value
 * of the node found tells which of them the search picked.
 */
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

#include <gtest/gtest.h>

namespace treeIds = shared::treeIds;
using shared::tree::Match;

namespace
{
    juce::ValueTree param (const juce::String& name, int value)
    {
        return juce::ValueTree (treeIds::param, { { treeIds::name, name }, { treeIds::value, value } });
    }

    // Router { param Src=1, Headphone { param Src=2, param Vol=3 }, param Src=4 }
    juce::ValueTree routerWithRepeatedNames()
    {
        // Depth first, the values come in the order 1, 2, 3, 4, so a result names its position in
        // the walk.
        juce::ValueTree headphone ("Headphone");
        headphone.appendChild (param ("Src", 2), nullptr);
        headphone.appendChild (param ("Vol", 3), nullptr);

        juce::ValueTree router ("Router");
        router.appendChild (param ("Src", 1), nullptr);
        router.appendChild (headphone, nullptr);
        router.appendChild (param ("Src", 4), nullptr);
        return router;
    }
}

TEST (TreeQuery, FindsTheFirstOrTheLastOfRepeatedNamesDepthFirst)
{
    // The last "Src" separates the orders: depth first ends at 4, while going level by level would
    // end at 2 inside Headphone.
    const auto router = routerWithRepeatedNames();

    struct Case { const char* name; Match match; int expected; };
    const Case cases[] = {
        { "Src", Match::first, 1 },
        { "Src", Match::last, 4 },
        { "Vol", Match::first, 3 },
        { "Vol", Match::last, 3 },
    };

    for (const auto& c : cases)
    {
        const auto found = shared::tree::findParameter (router, c.name, c.match);
        // Stops here on a miss, since an invalid tree would read as value 0 below and hide the
        // real cause.
        ASSERT_TRUE (found.isValid()) << c.name;
        EXPECT_EQ ((int) found[treeIds::value], c.expected) << c.name;
    }
}

TEST (TreeQuery, FindsNothingForMissingNamesNodesThatAreNotParametersAndInvalidTrees)
{
    auto router = routerWithRepeatedNames();
    // Has the right name property but not the param type, so a search by name alone would wrongly
    // find it.
    router.appendChild (juce::ValueTree ("Other", { { treeIds::name, "Gain" } }), nullptr);

    EXPECT_FALSE (shared::tree::findParameter (router, "Gain").isValid());
    EXPECT_FALSE (shared::tree::findParameter (router, "Missing", Match::last).isValid());
    EXPECT_FALSE (shared::tree::findParameter ({}, "Src").isValid());
}

TEST (TreeQuery, ChecksTheNodeItselfAndLooksOneLevelDownOnlyWhenAskedForAChild)
{
    const auto router = routerWithRepeatedNames();
    const auto self = param ("Vol", 7);

    EXPECT_EQ ((int) shared::tree::findParameter (self, "Vol")[treeIds::value], 7);
    // "Vol" exists only inside Headphone, two levels below the router, so the child search must
    // miss it.
    EXPECT_FALSE (shared::tree::findChildParameter (router, "Vol").isValid());
    EXPECT_EQ ((int) shared::tree::findChildParameter (router, "Src")[treeIds::value], 1);
}

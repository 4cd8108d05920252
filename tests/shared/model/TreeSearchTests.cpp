/*
 * Checks a search that walks a tree depth first and writes its match into a result passed in by
 * the caller. The tag on a param node shows which of several equal names was found.
 */
#include "shared/model/tree/TreeQuery.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree param (const juce::String& name, int tag)
    {
        return juce::ValueTree ("param", { { "name", name }, { "tag", tag } });
    }

    // The result is taken by value, so the search changes only this copy, and a caller can start
    // it with a node to see whether it survives.
    juce::ValueTree find (const juce::ValueTree& tree, const juce::String& name, juce::ValueTree result = {})
    {
        shared::tree::findDescendantWithProperty (tree, "param", "name", name, result);
        return result;
    }
}

TEST (TreeSearch, TheLastMatchInDepthFirstOrderWins)
{
    juce::ValueTree root ("State"), first ("Outputs"), second ("Mixer");
    first.appendChild (param ("Vol", 1), nullptr);
    second.appendChild (param ("Vol", 2), nullptr);
    root.appendChild (first, nullptr);
    root.appendChild (param ("Vol", 3), nullptr);
    root.appendChild (second, nullptr);

    // The walk meets tags 1, 3 and 2 in that order; 2 wins by coming last, although 3 lies nearer
    // the root.
    EXPECT_EQ ((int) find (root, "Vol")["tag"], 2);
    EXPECT_EQ ((int) find (first, "Vol")["tag"], 1);
}

TEST (TreeSearch, AMatchHidesItsOwnChildrenAndTheTreeItselfCounts)
{
    auto outer = param ("Src", 1);
    outer.appendChild (param ("Src", 2), nullptr);

    // Had the walk gone on below the match, the later tag 2 would have replaced 1.
    EXPECT_EQ ((int) find (outer, "Src")["tag"], 1);
}

TEST (TreeSearch, WithoutAMatchTheResultIsLeftAsItWas)
{
    juce::ValueTree root ("State");
    root.appendChild (juce::ValueTree ("Outputs", { { "name", "Vol" } }), nullptr);   // wrong type
    root.appendChild (param ("Gain", 1), nullptr);

    EXPECT_FALSE (find (root, "Vol").isValid());

    const auto earlier = param ("earlier", 9);
    EXPECT_EQ (find (root, "Vol", earlier), earlier);
}

/*
 * Checks the two searches that find a profile node by the number in its "profileIndex" parameter,
 * one of which also wants "profileValid" to be set. The helpers build small trees in the shape the
 * searches read: a Profile with a Params child that holds the param nodes. The find helper runs
 * either search and turns its result into a label, with "-" for a miss. The last test calls the
 * searches directly, because it checks the result tree itself.
 */
#include "device_server/app/ProfileNodeSearch.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree param (const juce::String& name, const juce::var& value)
    {
        juce::ValueTree p ("param", { { "name", name } });

        if (! value.isVoid())
            p.setProperty ("value", value, nullptr);

        return p;
    }

    // A slot; a void position or validity leaves that parameter's "value" out, "none" leaves the parameter out.
    juce::ValueTree slot (const juce::String& label, const juce::var& position, const juce::var& valid)
    {
        juce::ValueTree profile ("Profile", { { "label", label } });
        juce::ValueTree params ("Params");

        if (position != juce::var ("none"))
            params.appendChild (param ("profileIndex", position), nullptr);

        if (valid != juce::var ("none"))
            params.appendChild (param ("profileValid", valid), nullptr);

        profile.appendChild (params, nullptr);
        return profile;
    }

    juce::String labelOf (const juce::ValueTree& result)
    {
        return result.isValid() ? result["label"].toString() : "-";
    }

    juce::String find (const juce::ValueTree& tree, int index, bool valid)
    {
        // Starts invalid for each call: the searches leave the result alone on a miss, so a reused
        // tree would show the label of the hit before.
        juce::ValueTree result;
        (valid ? findValidProfileByIndex : findProfileByIndex) (tree, index, result);
        return labelOf (result);
    }
}

TEST (ProfileNodeSearch, FindsTheSlotByItsPositionParameter)
{
    juce::ValueTree profiles ("Profiles");
    auto a = slot ("a", 0, true);
    a.setProperty ("index", 5, nullptr);
    profiles.appendChild (a, nullptr);
    profiles.appendChild (slot ("b", 1, false), nullptr);
    // Without the validity parameter a slot counts as not valid, so position 2 gives "c" in one
    // search and "-" in the other.
    profiles.appendChild (slot ("c", 2, "none"), nullptr);
    profiles.appendChild (slot ("no position", "none", true), nullptr);
    // Here the position is text and the validity a number, so the case for 3 needs a search that
    // converts both.
    profiles.appendChild (slot ("d", "3", 1), nullptr);

    const struct { int index; const char* any; const char* valid; } cases[] = {
        { 0, "a", "a" },
        { 1, "b", "-" },
        { 2, "c", "-" },
        { 3, "d", "d" },
        { 5, "-", "-" },   // the "index" property is not the position
        { 9, "-", "-" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (find (profiles, c.index, false), c.any);
        EXPECT_EQ (find (profiles, c.index, true), c.valid);
    }
}

TEST (ProfileNodeSearch, APositionWithoutValueCountsAsZero)
{
    juce::ValueTree profiles ("Profiles");
    profiles.appendChild (slot ("unset", juce::var(), true), nullptr);
    EXPECT_EQ (find (profiles, 0, false), "unset");
    EXPECT_EQ (find (profiles, 0, true), "unset");
}

TEST (ProfileNodeSearch, TheLastMatchInDepthFirstOrderWinsAndMatchesAreNotEntered)
{
    juce::ValueTree profiles ("Profiles");
    auto outer = slot ("outer", 1, true);
    // Has the same position as its parent. It comes later in the order, so it would win if the
    // search went into a match.
    outer.appendChild (slot ("inside a match", 1, true), nullptr);
    profiles.appendChild (outer, nullptr);
    EXPECT_EQ (find (profiles, 1, false), "outer");
    // The node the search starts from is a candidate too, not just its descendants.
    EXPECT_EQ (find (outer, 1, true), "outer");

    juce::ValueTree bank ("Bank");
    bank.appendChild (slot ("later", 1, true), nullptr);
    profiles.appendChild (bank, nullptr);
    EXPECT_EQ (find (profiles, 1, false), "later");
    EXPECT_EQ (find (profiles, 1, true), "later");
}

TEST (ProfileNodeSearch, TheResultIsTheSlotItselfAndIsLeftAloneWithoutAMatch)
{
    juce::ValueTree profiles ("Profiles");
    profiles.appendChild (slot ("a", 0, true), nullptr);

    juce::ValueTree result;
    findProfileByIndex (profiles, 0, result);
    // Two ValueTrees are equal only if they refer to the same node, so a copy with the same
    // content would fail here.
    EXPECT_EQ (result, profiles.getChild (0));

    findProfileByIndex (profiles, 4, result);
    EXPECT_EQ (result, profiles.getChild (0));

    juce::ValueTree none;
    findValidProfileByIndex ({}, 0, none);
    findProfileByIndex (juce::ValueTree ("Empty"), 0, none);
    EXPECT_FALSE (none.isValid());
}

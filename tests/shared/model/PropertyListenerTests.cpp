/*
 * Checks that a PropertyListener hands on the values of one named property, set on the tree or on
 * a child, for as long as the listener lives, and that readMeterGroup turns a meter group's tree
 * into a plain struct. Each test builds its ValueTrees by hand.
 */
#include "shared/model/devices/MeterGroupInfo.h"
#include "shared/model/devices/PropertyListener.h"

#include <gtest/gtest.h>

TEST (PropertyListener, CallsBackWithTheNewValueOfItsPropertyAnywhereBelowTheTree)
{
    juce::ValueTree tree ("param"), child ("range");
    tree.appendChild (child, nullptr);
    juce::Array<juce::var> values;

    {
        // With true as the last argument the callback also runs at once. The property is not set
        // yet, so the first value recorded is a void var.
        shared::PropertyListener listener (tree, "value", [&] (const juce::var& v) { values.add (v); }, true);
        tree.setProperty ("value", 3, nullptr);
        tree.setProperty ("other", 4, nullptr);
        child.setProperty ("value", "below", nullptr);
    }

    tree.setProperty ("value", 5, nullptr); // no longer listening
    EXPECT_EQ (values, (juce::Array<juce::var> { juce::var(), 3, "below" }));
}

TEST (MeterGroupInfo, ReadsAGroupAndItsMeterNames)
{
    juce::ValueTree group ("MtrGrp");
    group.setProperty ("name", "Inputs", nullptr).setProperty ("count", 2, nullptr).setProperty ("key", 1, nullptr);
    group.appendChild (juce::ValueTree ("Mtr").setProperty ("name", "L", nullptr), nullptr);
    group.appendChild (juce::ValueTree ("Mtr").setProperty ("name", "R", nullptr), nullptr);

    const auto info = shared::readMeterGroup (group);
    EXPECT_EQ (info.name, "Inputs");
    EXPECT_EQ (info.count, 2);
    EXPECT_EQ (info.key, 1);
    EXPECT_EQ (info.meterNames, (std::vector<juce::String> { "L", "R" }));

    // A group without a key reads as -1, which keeps it apart from a real key such as 1.
    group.removeProperty ("key", nullptr);
    EXPECT_EQ (shared::readMeterGroup (group).key, -1);
}

/*
 * Checks the tree that a value model description writes for clients: property order, number types
 * and the keys below the node. Each table entry is turned into a tree with toTree(), flattened to
 * text by describe() and compared with a literal, so a moved property or an int that became a
 * double shows up as a readable difference. The lookup test does the same for a list of entries,
 * one key each.
 */
#include "device_server/models/common/LookupValueModelDescription.h"
#include "device_server/models/common/RangeValueModelDescription.h"

#include <gtest/gtest.h>

namespace
{
    /** "name=kind:value" of each property in order; kind i (int), d (double) or s (text), as clients decode them. */
    juce::String describe (const juce::ValueTree& node)
    {
        juce::StringArray properties;

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node[name];
            // The kind is part of the text because a client sees an int and a double as different
            // types. A value of any other type gives "?", which no expected string contains.
            const auto kind = value.isInt() ? "i" : value.isDouble() ? "d" : value.isString() ? "s" : "?";
            properties.add (name.toString() + "=" + kind + ":" + value.toString());
        }

        return properties.joinIntoString (" ");
    }

    struct RangeCase
    {
        RangeValueModelDescription description;
        const char* valType;
        const char* key;
    };

    using Range = RangeValueModelDescription;

    // Optional properties differ by case: without a skew or a display unit none is written in the
    // "int" case with doubles, whereas wholeNumbers() and text() write an empty displayUnit, and
    // validChars appears only where characters were given.
    const RangeCase rangeCases[] {
        { Range { .valType = "float", .min = -127, .max = 0, .defaultValue = -127, .interval = 0.5, .skew = 4, .displayUnit = "dB" },
          "float", "min=d:-127.0 max=d:0.0 defaultValue=d:-127.0 interval=d:0.5 skew=d:4.0 displayUnit=s:dB" },
        { Range { .valType = "int", .min = 0, .max = 2, .interval = 1 },
          "int", "min=d:0.0 max=d:2.0 defaultValue=d:0.0 interval=d:1.0" },
        { Range::wholeNumbers (-1, 2147483647, 0),
          "int", "min=i:-1 max=i:2147483647 defaultValue=i:0 interval=i:1 displayUnit=s:" },
        { Range::text (0, 186, {}),
          "class juce::String", "min=i:0 max=i:186 defaultValue=s: displayUnit=s:" },
        { Range::text (1, 31, "NEW PROFILE", "AB"),
          "class juce::String", "min=i:1 max=i:31 defaultValue=s:NEW PROFILE validChars=s:AB displayUnit=s:" },
    };
}

TEST (RangeValueModelDescription, WritesTheKeyInTheOrderAndNumberTypeClientsRead)
{
    for (const auto& c : rangeCases)
    {
        const auto vm = c.description.toTree();
        SCOPED_TRACE (c.key);

        EXPECT_EQ (vm.getType().toString(), "vm");
        EXPECT_EQ (describe (vm), juce::String ("type=s:range valType=s:") + c.valType);
        // Fatal, since the checks below read child 0.
        ASSERT_EQ (vm.getNumChildren(), 1);
        EXPECT_EQ (vm.getChild (0).getType().toString(), "key");
        EXPECT_EQ (describe (vm.getChild (0)), juce::String (c.key));
        EXPECT_FALSE (vm.getParent().isValid());
    }
}

TEST (LookupValueModelDescription, WritesOneKeyPerEntryInTheOrderGiven)
{
    // The values are sorted neither by number nor by name, so a description that reorders its
    // entries fails.
    const auto vm = LookupValueModelDescription { "int", { { 26, "ADAT" }, { -1, "None" }, { 0, "USB" } } }.toTree();

    EXPECT_EQ (describe (vm), "type=s:lookup valType=s:int");
    ASSERT_EQ (vm.getNumChildren(), 3);
    EXPECT_EQ (describe (vm.getChild (0)), "value=i:26 name=s:ADAT");
    EXPECT_EQ (describe (vm.getChild (1)), "value=i:-1 name=s:None");
    EXPECT_EQ (describe (vm.getChild (2)), "value=i:0 name=s:USB");
}

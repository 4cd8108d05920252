/*
 * Pins down parseBoundedJson, which takes strict JSON with an object or an array at the root and
 * returns it as a juce::var, or returns a void var and puts the reason in the error string. One
 * test feeds it input it must refuse, the other checks what accepted members turn into.
 */
#include "shared/model/json/BoundedJsonReader.h"

#include <gtest/gtest.h>

using shared::parseBoundedJson;

TEST (BoundedJsonReader, RefusesInputThatOverflowsNumbersOrIsNotStrictJson)
{
    struct Case { std::string text; const char* reason; };
    // The first two inputs differ only in the closing brace: the overflow is reported for the
    // complete text, while the cut one counts as a syntax error.
    const Case cases[] = {
        { "{\"h\":3e6666666633", "not JSON" },          // cut short after an exponent beyond any double
        { "{\"h\":3e6666666633}", "overflow" },
        { "[-1e400]", "overflow" },
        { "{\"a\":5555555555555555555555555", "not JSON" },
        { "{'a': 1}", "not JSON" },
        { "{\"a\": \"\xC3\x28\"}", "not JSON" },         // ill-formed UTF-8
        { "{\"\": 1}", "empty member name" },
        { "3", "object or an array" },
        { "\"text\"", "object or an array" },
        { "{\"a\": 1} {}", "not JSON" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        // A JSON null also becomes a void var, so the reason is checked as well.
        EXPECT_TRUE (parseBoundedJson (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), error).isVoid()) << c.text;
        EXPECT_TRUE (error.contains (c.reason)) << c.text << " -> " << error;
    }
}

TEST (BoundedJsonReader, KeepsMemberOrderAndGivesNumbersTheNarrowestTypeThatHoldsThem)
{
    juce::String error;
    const auto value = parseBoundedJson (juce::String::fromUTF8 ("{\"z\": 1, \"a\": -2147483649, \"m\": 5555555555555555555555555, "
                                         "\"f\": 0.25, \"t\": true, \"n\": null, \"s\": \"\xC3\xA9\", \"l\": [1, [2]]}"),
                                         error);
    ASSERT_TRUE (value.isObject()) << error;

    const auto& properties = value.getDynamicObject()->getProperties();
    const char* order[] = { "z", "a", "m", "f", "t", "n", "s", "l" };

    ASSERT_EQ (properties.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (properties.getName (i).toString(), order[i]);

    EXPECT_TRUE (value["z"].isInt());
    // -2147483649 is one below the smallest 32-bit integer. The 25 digits of m exceed 64 bits too,
    // so that number becomes a double.
    EXPECT_TRUE (value["a"].isInt64());
    EXPECT_EQ ((juce::int64) value["a"], -2147483649LL);
    EXPECT_TRUE (value["m"].isDouble());
    EXPECT_DOUBLE_EQ ((double) value["m"], 5.555555555555555555555555e24);
    EXPECT_DOUBLE_EQ ((double) value["f"], 0.25);
    EXPECT_TRUE ((bool) value["t"]);
    EXPECT_TRUE (value["n"].isVoid());
    EXPECT_EQ (value["s"].toString(), juce::String (juce::CharPointer_UTF8 ("\xC3\xA9")));
    EXPECT_EQ ((int) value["l"][1][0], 2);
}

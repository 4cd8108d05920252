/*
 * Checks the mapping between ValueTree and JSON, the exact text of formatJson and the limits of
 * parseBoundedJson. Properties become members of an object, and children become objects under
 * their type name, or an array where several share a type. The way back makes children from
 * objects and from arrays of objects. JSON has no name for its root, so jsonToValueTree is told
 * the type.
 */
#include "shared/model/profiles/ProfileJson.h"

#include <gtest/gtest.h>

using namespace shared;

namespace
{
    // For text that should parse: an error fails the calling test, but the result is still
    // returned and the test goes on.
    juce::var parse (const juce::String& text)
    {
        juce::String error;
        auto result = parseBoundedJson (text, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return result;
    }

    juce::String typesOfChildren (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types.joinIntoString (",");
    }

    // formatJson ends lines with CR LF, while the expected texts here are written with plain line
    // feeds. An escaped \n inside a raw string is two characters and stays as it is.
    juce::String crlf (const juce::String& text)  { return text.replace ("\n", "\r\n"); }
}

TEST (ProfileJson, ChildrenOfOneTypeBecomeAnArrayAndASingleChildAnObject)
{
    juce::ValueTree tree ("Output");
    tree.setProperty ("name", "L", nullptr);
    // The two Bands are kept apart by a Channel on purpose. Grouping puts both at the place of the
    // first, so the order after the round trip is Band, Band, Channel.
    tree.appendChild (juce::ValueTree ("Band", { { "gain", 1 } }), nullptr);
    tree.appendChild (juce::ValueTree ("Channel", { { "id", 7 } }), nullptr);
    tree.appendChild (juce::ValueTree ("Band", { { "gain", 2 } }), nullptr);

    const auto json = valueTreeToJson (tree);
    EXPECT_EQ (juce::JSON::toString (json, true), R"({"name": "L", "Band": [{"gain": 1}, {"gain": 2}], "Channel": {"id": 7}})");

    const auto back = jsonToValueTree (json, "Output");
    EXPECT_EQ (typesOfChildren (back), "Band,Band,Channel");
    EXPECT_EQ ((int) back.getChild (1)["gain"], 2);
    EXPECT_EQ (back["name"].toString(), "L");
}

TEST (ProfileJson, ATreeWithOneChildPerTypeSurvivesTheRoundTripUnchanged)
{
    juce::ValueTree tree ("Devices", { { "count", 1 } });
    // 1 << 40 does not fit into 32 bits, so this shows that large integers are not cut off on the
    // way.
    juce::ValueTree device ("Device", { { "name", "TAVRA" }, { "pid", 14 }, { "big", (juce::int64) 1 << 40 }, { "gain", -3.25 }, { "on", true } });
    device.appendChild (juce::ValueTree ("State", {}, { juce::ValueTree ("Outputs", { { "n", 2 } }) }), nullptr);
    tree.appendChild (device, nullptr);

    const auto back = jsonToValueTree (parse (formatJson (valueTreeToJson (tree), 16, 4)), "Devices");
    EXPECT_TRUE (back.isEquivalentTo (tree)) << back.toXmlString() << tree.toXmlString();
}

TEST (ProfileJson, AnArrayOfNonObjectsStaysAProperty)
{
    const auto tree = jsonToValueTree (parse (R"({"values": [1, 2, 3], "empty": []})"), "T");

    ASSERT_TRUE (tree["values"].isArray());
    EXPECT_EQ (juce::JSON::toString (tree["values"], true), "[1, 2, 3]");
    EXPECT_EQ (tree.getNumChildren(), 0);
    // An empty array has no element to tell children from values, and it leaves neither behind.
    EXPECT_FALSE (tree.hasProperty ("empty"));
}

TEST (ProfileJson, AnArrayTurnsIntoAPropertyAtItsFirstElementThatIsNotAnObject)
{
    // Elements are taken in order: the first becomes a child, then 5 ends that and the whole array
    // is stored as a property. The object behind the 5 is therefore found only in the property.
    const auto tree = jsonToValueTree (parse (R"({"Band": [{"a": 1}, 5, {"b": 2}]})"), "T");

    EXPECT_EQ (typesOfChildren (tree), "Band");
    EXPECT_EQ ((int) tree.getChild (0)["a"], 1);
    ASSERT_TRUE (tree["Band"].isArray());
    EXPECT_EQ (tree["Band"].size(), 3);
}

TEST (ProfileJson, APropertyAndAChildOfOneNameShareOneArrayWithoutChangingTheTreesValue)
{
    juce::ValueTree tree ("T");
    // A juce::var shares its array by reference. The JSON side needs its own copy to append the
    // child to (2 + 1 = 3), or the tree's property would grow as well.
    tree.setProperty ("Band", juce::Array<juce::var> { 1, 2 }, nullptr);
    tree.appendChild (juce::ValueTree ("Band"), nullptr);

    const auto json = valueTreeToJson (tree);
    EXPECT_EQ (json["Band"].size(), 3);
    EXPECT_EQ (tree["Band"].size(), 2);
}

TEST (ProfileJson, AnythingButAnObjectGivesAnEmptyTreeOfTheType)
{
    // The last value is an array that holds an object; at the root even that does not count as an
    // object.
    for (const auto& value : { juce::var(), juce::var (3), juce::var (juce::Array<juce::var> { juce::var (new juce::DynamicObject()) }) })
    {
        const auto tree = jsonToValueTree (value, "Devices");
        EXPECT_TRUE (tree.hasType ("Devices"));
        EXPECT_EQ (tree.getNumChildren() + tree.getNumProperties(), 0);
    }
}

TEST (ProfileJson, FormatsOnSeveralLinesWithCrLfAndTwoSpacesPerLevelAboveTheIndentLevel)
{
    const auto value = parse (R"({"name": "A\"B\\C\nD", "list": [1, true, null], "empty": {}, "none": [], "child": {"x": 0.5}})");

    // With 16 decimals and an indent level of 4, members get 4 + 2 = 6 spaces and list elements 8.
    // The first line gets none, and an empty object takes two lines while an empty array stays on
    // one.
    EXPECT_EQ (formatJson (value, 16, 4), crlf (R"({
      "name": "A\"B\\C\nD",
      "list": [
        1,
        true,
        null
      ],
      "empty": {
      },
      "none": [],
      "child": {
        "x": 0.5
      }
    })"));

    EXPECT_EQ (formatJson (parse (R"({"a": [1]})"), 16, 0), crlf ("{\n  \"a\": [\n    1\n  ]\n}"));
}

TEST (ProfileJson, WritesTextAsUtf8AndControlCharactersAsEscapes)
{
    // The var below shares ownership of the object, so the raw pointer stays usable for as long as
    // value lives.
    auto* object = new juce::DynamicObject();
    const juce::var value (object);
    object->setProperty ("t", juce::String::fromUTF8 ("\xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xa7") + juce::String::charToString (1));

    EXPECT_EQ (formatJson (value, 16), crlf (juce::String::fromUTF8 ("{\n  \"t\": \"\xc3\xbc\xe2\x82\xac\xf0\x9f\x8e\xa7\\u0001\"\n}")));
    EXPECT_EQ (parse (formatJson (value, 16))["t"], value["t"]);
}

TEST (ProfileJson, DoublesKeepTheirValueWithinTheDecimalsAllowed)
{
    struct Case { double value; int decimals; const char* text; };
    // The number of decimals is an upper bound: 0.1 gets no trailing zeros, while a third is cut
    // to four digits when 4 is given. A whole double keeps its ".0", which sets it apart from an
    // integer.
    const Case cases[] = {
        { 0.5, 16, "0.5" },
        { 3.0, 16, "3.0" },
        { -12.75, 16, "-12.75" },
        { 0.1, 16, "0.1" },
        { 1.0 / 3.0, 16, "0.3333333333333333" },
        { 1.0 / 3.0, 4, "0.3333" },
        { 2.5e-7, 16, "2.5e-7" },
        { 1.5e20, 16, "1.5e20" },
    };

    for (const auto& c : cases)
    {
        auto* object = new juce::DynamicObject();
        const juce::var value (object);
        object->setProperty ("v", c.value);
        // Cuts the number out of the formatted object: what follows the colon and space, up to the
        // end of that line.
        EXPECT_EQ (formatJson (value, c.decimals).fromFirstOccurrenceOf (": ", false, false).upToFirstOccurrenceOf ("\r", false, false),
                   juce::String (c.text)) << c.value;
    }

    auto* object = new juce::DynamicObject();
    const juce::var value (object);
    // JSON has no NaN, so the value comes back as void.
    object->setProperty ("nan", std::numeric_limits<double>::quiet_NaN());
    object->setProperty ("third", 1.0 / 3.0);
    const auto back = parse (formatJson (value, 16));
    EXPECT_TRUE (back["nan"].isVoid());
    EXPECT_DOUBLE_EQ ((double) back["third"], 1.0 / 3.0);
}

TEST (ProfileJson, RefusesTextNestedDeeperThanTheLimitBeforeParsingIt)
{
    // nested (2) gives "[[]]", so the argument is the exact depth.
    auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    juce::String error;

    EXPECT_TRUE (parseBoundedJson (nested (maxJsonNesting), error).isArray());
    EXPECT_TRUE (error.isEmpty());

    // The limit itself is still allowed; one level more is refused with a reason.
    EXPECT_TRUE (parseBoundedJson (nested (maxJsonNesting + 1), error).isVoid());
    EXPECT_TRUE (error.contains ("nested")) << error;

    // Far beyond what the recursive parser's stack could take.
    EXPECT_TRUE (parseBoundedJson (juce::String::repeatedString ("{\"a\":", 200000), error).isVoid());

    // Brackets inside strings are text, not nesting.
    const auto quoted = "{\"a\": \"" + juce::String::repeatedString ("[{", 100) + "\\\"[\", \"b\": \"[[\\\"[\"}";
    // The escaped quotes matter: a scan that took one for the end of the string would count the
    // bracket behind it as nesting.
    EXPECT_TRUE (parseBoundedJson (quoted, error).isObject()) << error;
}

TEST (ProfileJson, ReportsTextThatIsNotJson)
{
    // A bare 3 is refused too, although arrays and objects pass. JSON null also parses to void, so
    // the error text is what marks a failure.
    for (const auto* text : { "", "not json", "{\"a\": }", "{\"a\": 1", "3" })
    {
        juce::String error;
        EXPECT_TRUE (parseBoundedJson (text, error).isVoid()) << text;
        EXPECT_TRUE (error.isNotEmpty()) << text;
    }
}

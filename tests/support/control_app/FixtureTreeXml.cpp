/*
 * Turns a device tree into XML text and back without losing arrays and number types. Writing
 * replaces the arrays with marked JSON texts on a copy, then leaves the rest to JUCE. Reading
 * takes two passes over the parsed tree: the first gathers the valType of the value models by
 * vmId, the second converts the property texts. Because of the two passes, a param may stand
 * before the vm that describes it.
 */
#include "tests/support/control_app/FixtureTreeXml.h"

#include "shared/model/values/ValueTypeNames.h"

#include <map>
#include <stdexcept>

namespace tavra::test
{
    namespace
    {
        const juce::Identifier paramType ("param"), vmType ("vm"), vmId ("vmId"), valType ("valType"),
                               key ("key"), value ("value");

        // A ValueTree passed by value still refers to the same node, so the changes reach the tree
        // the caller holds. That is why write() hands in a copy.
        void encodeArrays (juce::ValueTree tree)
        {
            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                // Setting a property that already exists keeps its place, so the index stays valid
                // while values are replaced.
                const auto name = tree.getPropertyName (i);
                const auto& v = tree[name];

                if (v.isArray())
                    tree.setProperty (name, FixtureTreeXml::arrayMarker + juce::JSON::toString (v, true), nullptr);
                else if (v.isString() && v.toString().startsWith (FixtureTreeXml::arrayMarker))
                    throw std::runtime_error (("a text starts with \"" + juce::String (FixtureTreeXml::arrayMarker)
                                               + "\" and would be read back as an array: " + name.toString()).toStdString());
            }

            for (auto child : tree)
                encodeArrays (child);
        }

        /** The number the text was written from, or the text when it is not exactly how one is written. */
        juce::var numberOrText (const juce::String& text)
        {
            if (text.isEmpty())
                return text;

            if (text.containsOnly ("-0123456789"))
            {
                const auto whole = text.getLargeIntValue();

                // The round trip decides: "12" becomes a number, while "007" would be written as
                // "7" and so stays a text, as does a lone "-".
                if (juce::String (whole) == text)
                    return whole == (int) whole ? juce::var ((int) whole) : juce::var (whole);
            }

            // Same test for doubles: "0.5" is written back as "0.5" and converts, "1.50" would be
            // written as "1.5" and stays a text.
            if (text.containsOnly ("-+.0123456789eE"))
                if (const juce::var number (text.getDoubleValue()); number.toString() == text)
                    return number;

            return text;
        }

        juce::var typed (const juce::String& text, const juce::String& type)
        {
            // The declared type wins over the look of the text: a string value "12" must not come
            // back as the number 12.
            if (type == shared::valueTypeNames::stringType)
                return text;

            if (type == shared::valueTypeNames::floatType)
                return text.getDoubleValue();

            if (type == shared::valueTypeNames::intType)
                return text.getIntValue();

            return numberOrText (text);
        }

        void collectValueTypes (const juce::ValueTree& tree, std::map<int, juce::String>& types)
        {
            // When two vm nodes share a vmId, the one visited last gives the type.
            if (tree.hasType (vmType) && tree.hasProperty (vmId))
                types[(int) tree[vmId]] = tree[valType].toString();

            for (const auto& child : tree)
                collectValueTypes (child, types);
        }

        void restoreTypes (juce::ValueTree tree, const std::map<int, juce::String>& types)
        {
            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto name = tree.getPropertyName (i);
                const auto text = tree[name].toString();

                // The marker is checked before the types, so an array in a param's value comes
                // back as an array and is not forced into one number.
                if (text.startsWith (FixtureTreeXml::arrayMarker))
                    tree.setProperty (name, juce::JSON::parse (text.substring (juce::String (FixtureTreeXml::arrayMarker).length())), nullptr);
                else if (name == value && tree.hasType (paramType) && types.count ((int) tree[key]) != 0)
                    tree.setProperty (name, typed (text, types.at ((int) tree[key])), nullptr);
                else
                    tree.setProperty (name, numberOrText (text), nullptr);
            }

            for (auto child : tree)
                restoreTypes (child, types);
        }
    }

    juce::String FixtureTreeXml::write (const juce::ValueTree& tree)
    {
        auto copy = tree.createCopy();
        encodeArrays (copy);

        // JUCE ends lines with a carriage return and a line feed unless told otherwise.
        juce::XmlElement::TextFormat format;
        format.newLineChars = "\n";
        return copy.toXmlString (format);
    }

    juce::ValueTree FixtureTreeXml::read (const juce::String& xmlText)
    {
        const auto xml = juce::parseXML (xmlText);

        if (xml == nullptr)
            return {};

        auto tree = juce::ValueTree::fromXml (*xml);
        std::map<int, juce::String> types;
        collectValueTypes (tree, types);
        restoreTypes (tree, types);
        return tree;
    }
}

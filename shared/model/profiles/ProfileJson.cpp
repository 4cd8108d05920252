/*
 * Converts between value trees and JSON values and formats such values as text. Going out,
 * properties and children share one list of members, and repeated names are gathered into an
 * array; coming back, objects become children and plain values become properties. The JSON does
 * not record which was which, so the way back relies on the kind of value alone. Grouping by name
 * also loses the order between children of different types, and binary values return as text.
 */
#include "shared/model/profiles/ProfileJson.h"

#include <cmath>

namespace shared
{
    namespace
    {
        constexpr int indentSize = 2;
        const juce::String newLine ("\r\n");

        // Adds one member and turns a repeated name into an array: a, b and c added under one name
        // give a, then [a, b], then [a, b, c]. A first value that is itself an array is extended,
        // not nested.
        void addMember (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value)
        {
            if (! object.hasProperty (name))
            {
                object.setProperty (name, value);
                return;
            }

            // A new array every time: a property's array var is shared with the tree and must not change.
            juce::Array<juce::var> elements;
            const auto& existing = object.getProperty (name);

            if (const auto* array = existing.getArray())
                elements.addArray (*array);
            else
                elements.add (existing);

            elements.add (value);
            object.setProperty (name, elements);
        }

        // Shortens only what is too long. With at most 2 decimals 0.5 stays 0.5, 3.14159 becomes
        // 3.14, and 2.999 is rounded to 3.00 and then trimmed to 3.0. Text with an exponent is
        // returned whole, since the characters behind its point are not all decimals.
        juce::String formatDouble (double value, int maxDecimalPlaces)
        {
            // JUCE's shortest text that reads back as the same double, cut to the decimals allowed.
            auto text = juce::var (value).toString();
            const auto point = text.indexOfChar ('.');

            if (point < 0 || text.containsAnyOf ("eE") || text.length() - point - 1 <= maxDecimalPlaces)
                return text;

            // juce::String takes 0 places to mean as many as needed, so a limit of 0 still has to
            // ask for one.
            text = juce::String (value, juce::jmax (1, maxDecimalPlaces));

            // Stops before the zero right behind the point, so the text keeps a decimal and still
            // reads as a double rather than an integer.
            while (text.endsWithChar ('0') && ! text.dropLastCharacters (1).endsWithChar ('.'))
                text = text.dropLastCharacters (1);

            return text;
        }

        void writeString (juce::MemoryOutputStream& out, const juce::String& text)
        {
            out << '"';

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();

                switch (c)
                {
                    case '"':  out << "\\\""; break;
                    case '\\': out << "\\\\"; break;
                    case '\b': out << "\\b"; break;
                    case '\f': out << "\\f"; break;
                    case '\t': out << "\\t"; break;
                    case '\r': out << "\\r"; break;
                    case '\n': out << "\\n"; break;

                    default:
                        if (c < 32)
                            out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                        else
                            out << juce::String::charToString (c);
                        break;
                }
            }

            out << '"';
        }

        void writeSpaces (juce::MemoryOutputStream& out, int count)
        {
            out.writeRepeatedByte (' ', (size_t) count);
        }

        // Writes at the current position without indenting first, since the caller has already
        // written the spaces or the member name; only the inner lines and the closing bracket are
        // indented here. The recursion goes as deep as the value is nested.
        void writeValue (juce::MemoryOutputStream& out, const juce::var& value, int maxDecimalPlaces, int indentLevel)
        {
            if (value.isString())
            {
                writeString (out, value.toString());
            }
            else if (value.isBool())
            {
                out << (static_cast<bool> (value) ? "true" : "false");
            }
            else if (value.isInt() || value.isInt64())
            {
                out << value.toString();
            }
            else if (value.isDouble())
            {
                const auto d = static_cast<double> (value);
                // JSON has no notation for infinity or NaN.
                out << (std::isfinite (d) ? formatDouble (d, maxDecimalPlaces) : juce::String ("null"));
            }
            else if (const auto* block = value.getBinaryData())
            {
                writeString (out, block->toBase64Encoding());
            }
            else if (const auto* array = value.getArray())
            {
                out << '[';

                // An empty array stays [] on one line, while an empty object still gets a line
                // break between its braces.
                if (! array->isEmpty())
                {
                    out << newLine;

                    for (int i = 0; i < array->size(); ++i)
                    {
                        writeSpaces (out, indentLevel + indentSize);
                        writeValue (out, array->getReference (i), maxDecimalPlaces, indentLevel + indentSize);
                        out << (i < array->size() - 1 ? "," : "") << newLine;
                    }

                    writeSpaces (out, indentLevel);
                }

                out << ']';
            }
            else if (auto* object = value.getDynamicObject())
            {
                const auto& members = object->getProperties();
                out << '{' << newLine;

                for (int i = 0; i < members.size(); ++i)
                {
                    writeSpaces (out, indentLevel + indentSize);
                    writeString (out, members.getName (i).toString());
                    out << ": ";
                    writeValue (out, members.getValueAt (i), maxDecimalPlaces, indentLevel + indentSize);
                    out << (i < members.size() - 1 ? "," : "") << newLine;
                }

                writeSpaces (out, indentLevel);
                out << '}';
            }
            else
            {
                out << "null"; // void, undefined, methods and objects JSON cannot hold
            }
        }

        // The deepest nesting of objects and arrays outside string literals, read as JUCE's parser reads
        // the text: strings in double or single quotes, a backslash escaping the next character.
    }

    juce::var valueTreeToJson (const juce::ValueTree& tree)
    {
        auto* object = new juce::DynamicObject();
        // Takes a reference at once, so the object lives as long as some var refers to it and
        // needs no delete.
        juce::var result (object);

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            addMember (*object, name, tree.getProperty (name));
        }

        // Children of the types A, B, A give the members A: [first, third] and B, and are read
        // back in the order A, A, B.
        for (const auto& child : tree)
            addMember (*object, child.getType(), valueTreeToJson (child));

        return result;
    }

    juce::ValueTree jsonToValueTree (const juce::var& object, const juce::Identifier& type)
    {
        juce::ValueTree tree (type);
        auto* dynamicObject = object.getDynamicObject();

        if (dynamicObject == nullptr)
            return tree;

        const auto& members = dynamicObject->getProperties();

        for (int i = 0; i < members.size(); ++i)
        {
            const auto name = members.getName (i);
            const auto& value = members.getValueAt (i);

            if (value.getDynamicObject() != nullptr)
            {
                tree.appendChild (jsonToValueTree (value, name), nullptr);
            }
            else if (const auto* array = value.getArray())
            {
                // Decided element by element: two objects give two children, [1, 2] becomes a
                // property at its first element, and an empty array leaves nothing in the tree.
                for (const auto& element : *array)
                {
                    if (element.getDynamicObject() == nullptr)
                    {
                        tree.setProperty (name, value, nullptr);
                        break;
                    }

                    tree.appendChild (jsonToValueTree (element, name), nullptr);
                }
            }
            else
            {
                tree.setProperty (name, value, nullptr);
            }
        }

        return tree;
    }

    juce::String formatJson (const juce::var& value, int maxDecimalPlaces, int indentLevel)
    {
        juce::MemoryOutputStream out;
        writeValue (out, value, maxDecimalPlaces, indentLevel);
        return out.toUTF8();
    }
}

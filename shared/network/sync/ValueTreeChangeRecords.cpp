/*
 * Writes the change records that a mirror decodes: a type byte, the path of the node concerned and
 * a body for that type. Property records concern the node itself, child records the parent. The
 * overloads that take root find the path with getValueTreePath and hand it on, while the others
 * take a path worked out beforehand. The order of the writes is the format, so the reading side
 * must match it field by field.
 */
#include "shared/network/sync/ValueTreeChangeRecords.h"

namespace shared
{
    namespace
    {
        // JUCE's compressed int, byte for byte, without its overflow when negating INT_MIN: a length
        // byte (sign in the top bit) followed by the magnitude, least significant byte first.
        void writeCompressedInt (juce::OutputStream& output, int value)
        {
            auto magnitude = value < 0 ? 0u - static_cast<unsigned int> (value) : static_cast<unsigned int> (value);
            // One length byte and at most four bytes of magnitude, which is all that a 32-bit int
            // needs.
            juce::uint8 bytes[5] {};
            int count = 0;

            while (magnitude > 0)
            {
                // Index 0 is skipped for the length byte. 300 (0x12C) gives 2C and then 01,
                // written as 02 2C 01; -300 differs only in its first byte, 82.
                bytes[++count] = static_cast<juce::uint8> (magnitude);
                magnitude >>= 8;
            }

            // Zero never enters the loop and is written as a single 0 byte.
            bytes[0] = static_cast<juce::uint8> (count | (value < 0 ? 0x80 : 0));
            output.write (bytes, static_cast<size_t> (count + 1));
        }
    }

    std::vector<juce::int32> getValueTreePath (juce::ValueTree tree, const juce::ValueTree& root)
    {
        std::vector<juce::int32> path;

        // Climbs from the node to root, so the path holds the deepest index first; root itself
        // gives an empty path. The climb also ends at a node without a parent.
        while (tree != root)
        {
            auto parent = tree.getParent();

            if (! parent.isValid())
                break;

            path.push_back (parent.indexOf (tree));
            tree = parent;
        }

        return path;
    }

    void writeChangeHeader (juce::OutputStream& output, ChangeType type, const std::vector<juce::int32>& path)
    {
        output.writeByte ((char) type);
        writeCompressedInt (output, (int) path.size());

        // Reversed because a reader walks down from the root. For the second child of root's first
        // child the path is 1, 0, and what goes out is the length 2, then 0, then 1.
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            writeCompressedInt (output, *it);
    }

    void writeChangeHeader (const juce::ValueTree& root, juce::OutputStream& output, ChangeType type, const juce::ValueTree& target)
    {
        writeChangeHeader (output, type, getValueTreePath (target, root));
    }

    void writePropertyBody (juce::OutputStream& output, const juce::Identifier& property, const juce::var& value)
    {
        // The body holds no path, so it stays valid when the path written ahead of it changes.
        output.writeString (property.toString());
        value.writeToStream (output);
    }

    void writePropertyChanged (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& target, const juce::Identifier& property)
    {
        writeChangeHeader (root, output, ChangeType::propertyChanged, target);
        // The value is the one the node has at the moment of writing.
        writePropertyBody (output, property, target[property]);
    }

    void writeChildAdded (juce::OutputStream& output, const std::vector<juce::int32>& parentPath, int index, const juce::ValueTree& child)
    {
        writeChangeHeader (output, ChangeType::childAdded, parentPath);
        writeCompressedInt (output, index);
        child.writeToStream (output);
    }

    void writeChildRemoved (juce::OutputStream& output, const std::vector<juce::int32>& parentPath, int index)
    {
        writeChangeHeader (output, ChangeType::childRemoved, parentPath);
        writeCompressedInt (output, index);
    }

    void writeChildMoved (juce::OutputStream& output, const std::vector<juce::int32>& parentPath, int oldIndex, int newIndex)
    {
        writeChangeHeader (output, ChangeType::childMoved, parentPath);
        writeCompressedInt (output, oldIndex);
        writeCompressedInt (output, newIndex);
    }

    void writeChildAdded (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& parent, int index, const juce::ValueTree& child)
    {
        writeChildAdded (output, getValueTreePath (parent, root), index, child);
    }

    void writeChildRemoved (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& parent, int index)
    {
        // The path leads to the parent, which is still in place after the removal; the child's
        // former index has to come from the caller.
        writeChildRemoved (output, getValueTreePath (parent, root), index);
    }

    void writeChildMoved (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& parent, int oldIndex, int newIndex)
    {
        writeChildMoved (output, getValueTreePath (parent, root), oldIndex, newIndex);
    }

    void writePropertyRemoved (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& target, const juce::Identifier& property)
    {
        writeChangeHeader (root, output, ChangeType::propertyRemoved, target);
        // Only the name follows the header: there is no value, and a reader must not expect one.
        output.writeString (property.toString());
    }
}

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace shared
{
    /** The change records that keep a mirror of a value tree in step with its original. A block is
        zero or more records back to back; each record is

            type (1 byte), path length (compressed int), the path (compressed ints, root level first),
            then the body of its type:
              propertyChanged   name (UTF-8 + 0), value (var stream encoding)
              childAdded        index (compressed int), the child (ValueTree stream encoding)
              childRemoved      index
              childMoved        old index, new index
              propertyRemoved   name

        This is the format of juce::ValueTreeSynchroniser; compressed ints are JUCE's
        (OutputStream::writeCompressedInt). fullSync is never written here.
    */
    enum class ChangeType : juce::uint8
    {
        propertyChanged = 1,
        fullSync        = 2,
        childAdded      = 3,
        childRemoved    = 4,
        childMoved      = 5,
        propertyRemoved = 6
    };

    /** The child indices that lead from root down to tree, nearest level first (the last element is
        the index of root's child). Empty for root itself; stops early when tree is not below root.
    */
    std::vector<juce::int32> getValueTreePath (juce::ValueTree tree, const juce::ValueTree& root);

    /** Writes the type byte and the path of target relative to root. */
    void writeChangeHeader (const juce::ValueTree& root, juce::OutputStream& output, ChangeType type, const juce::ValueTree& target);

    /** Writes the type byte and a path given nearest level first, as getValueTreePath returns it. */
    void writeChangeHeader (juce::OutputStream& output, ChangeType type, const std::vector<juce::int32>& pathNearestFirst);

    /** The body of a property record: the name and the value. */
    void writePropertyBody (juce::OutputStream& output, const juce::Identifier& property, const juce::var& value);

    /** Records of structure whose parent is given by its path, nearest level first. */
    void writeChildAdded (juce::OutputStream&, const std::vector<juce::int32>& parentPath, int index, const juce::ValueTree& child);
    void writeChildRemoved (juce::OutputStream&, const std::vector<juce::int32>& parentPath, int index);
    void writeChildMoved (juce::OutputStream&, const std::vector<juce::int32>& parentPath, int oldIndex, int newIndex);

    /** Whole records, as the synchroniser sends them. */
    void writePropertyChanged (const juce::ValueTree& root, juce::OutputStream&, const juce::ValueTree& target, const juce::Identifier& property);
    void writeChildAdded (const juce::ValueTree& root, juce::OutputStream&, const juce::ValueTree& parent, int index, const juce::ValueTree& child);
    void writeChildRemoved (const juce::ValueTree& root, juce::OutputStream&, const juce::ValueTree& parent, int index);
    void writeChildMoved (const juce::ValueTree& root, juce::OutputStream&, const juce::ValueTree& parent, int oldIndex, int newIndex);
    void writePropertyRemoved (const juce::ValueTree& root, juce::OutputStream&, const juce::ValueTree& target, const juce::Identifier& property);
}

#include "shared/network/sync/ValueTreeChangeRecords.h"

namespace shared
{
    std::vector<juce::int32> getValueTreePath (juce::ValueTree tree, const juce::ValueTree& root)
    {
        std::vector<juce::int32> path;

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
        output.writeCompressedInt ((int) path.size());

        for (auto it = path.rbegin(); it != path.rend(); ++it)
            output.writeCompressedInt (*it);
    }

    void writeChangeHeader (const juce::ValueTree& root, juce::OutputStream& output, ChangeType type, const juce::ValueTree& target)
    {
        writeChangeHeader (output, type, getValueTreePath (target, root));
    }

    void writePropertyBody (juce::OutputStream& output, const juce::Identifier& property, const juce::var& value)
    {
        output.writeString (property.toString());
        value.writeToStream (output);
    }

    void writePropertyChanged (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& target, const juce::Identifier& property)
    {
        writeChangeHeader (root, output, ChangeType::propertyChanged, target);
        writePropertyBody (output, property, target[property]);
    }

    void writeChildAdded (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& parent, int index, const juce::ValueTree& child)
    {
        writeChangeHeader (root, output, ChangeType::childAdded, parent);
        output.writeCompressedInt (index);
        child.writeToStream (output);
    }

    void writeChildRemoved (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& parent, int index)
    {
        writeChangeHeader (root, output, ChangeType::childRemoved, parent);
        output.writeCompressedInt (index);
    }

    void writeChildMoved (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& parent, int oldIndex, int newIndex)
    {
        writeChangeHeader (root, output, ChangeType::childMoved, parent);
        output.writeCompressedInt (oldIndex);
        output.writeCompressedInt (newIndex);
    }

    void writePropertyRemoved (const juce::ValueTree& root, juce::OutputStream& output, const juce::ValueTree& target, const juce::Identifier& property)
    {
        writeChangeHeader (root, output, ChangeType::propertyRemoved, target);
        output.writeString (property.toString());
    }
}

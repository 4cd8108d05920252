/*
 * Makes ValueTree data for tests: a small fixed tree, the bytes of a tree's binary form, and
 * random edits applied in place. A juce::ValueTree is a handle to shared data, so the editor
 * changes the very tree its caller passed in. One edit walks from the root to some node and then
 * draws one kind of change for it. Each draw comes from the same generator, so adding or
 * reordering a draw changes what follows for a given seed.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <random>

namespace tavra::test
{
    /** Node { Devices { Device { param, param } } } with a value on each parameter. */
    inline juce::ValueTree makeSmallDeviceTree()
    {
        juce::ValueTree root ("Node");
        root.setProperty ("version", "1.3.5", nullptr);

        juce::ValueTree devices ("Devices");
        juce::ValueTree device ("Device");
        device.setProperty ("name", "T", nullptr);

        /* Gives p0 the value 1 and p1 the value 2, so the two parameters can be told apart. */
        for (int i = 0; i < 2; ++i)
        {
            juce::ValueTree param ("param");
            param.setProperty ("name", "p" + juce::String (i), nullptr);
            param.setProperty ("value", i + 1, nullptr);
            device.appendChild (param, nullptr);
        }

        devices.appendChild (device, nullptr);
        root.appendChild (devices, nullptr);
        return root;
    }

    inline std::vector<juce::uint8> bytesOf (const juce::MemoryOutputStream& out)
    {
        const auto* data = static_cast<const juce::uint8*> (out.getData());
        /* Copies the range, so the result outlives the stream. */
        return { data, data + out.getDataSize() };
    }

    inline std::vector<juce::uint8> treeBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return bytesOf (out);
    }

    /** Random edits of a tree (property sets of several types, adds, removes, moves), the same
        sequence for the same seed.
    */
    class RandomTreeEditor
    {
    public:
        explicit RandomTreeEditor (juce::ValueTree treeToEdit, unsigned seed = 1234)
            : root (std::move (treeToEdit)), random (seed)
        {
        }

        void edit()
        {
            auto node = pickNode();
            /* Half the draws (0 to 4) set a property. A kind that does not fit the node falls
               through: 8 on a childless node adds a child, and 7 on the root moves one, so the
               root keeps its direct children. The test for no children must stay ahead of the last
               two branches, whose index ranges would otherwise end at -1. */
            const auto choice = uniform (0, 9);

            if (choice <= 4)
                node.setProperty (pickName(), pickValue(), nullptr);
            else if (choice == 5 && node.getNumProperties() > 0 && node != root)
                node.removeProperty (node.getPropertyName (uniform (0, node.getNumProperties() - 1)), nullptr);
            else if (choice == 6 || node.getNumChildren() == 0)
                node.addChild (makeChild(), uniform (-1, node.getNumChildren()), nullptr);
            else if (choice == 7 && depthOf (node) > 0)
                node.removeChild (uniform (0, node.getNumChildren() - 1), nullptr);
            else
                node.moveChild (uniform (0, node.getNumChildren() - 1), uniform (0, node.getNumChildren() - 1), nullptr);
        }

    private:
        /* Both ends are included, and low must not exceed high. */
        int uniform (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

        int depthOf (juce::ValueTree node) const
        {
            int depth = 0;

            while (node != root && node.isValid())
            {
                node = node.getParent();
                ++depth;
            }

            return depth;
        }

        juce::ValueTree pickNode()
        {
            /* Goes one level deeper with a chance of 3 in 4 until it stops or meets a leaf. In the
               unedited small tree the root is picked 1 time in 4 and one of the two params 27
               times in 64. */
            auto node = root;

            while (node.getNumChildren() > 0 && uniform (0, 3) != 0)
                node = node.getChild (uniform (0, node.getNumChildren() - 1));

            return node;
        }

        juce::Identifier pickName()
        {
            static const char* names[] = { "value", "name", "key", "editable", "gain" };
            /* The upper bound is the last index of names and has to follow its length. */
            return names[uniform (0, 4)];
        }

        juce::var pickValue()
        {
            switch (uniform (0, 4))
            {
                case 0:  return uniform (-1000, 1000);
                case 1:  return uniform (-1000, 1000) / 7.0;
                case 2:  return "text " + juce::String (uniform (0, 99));
                case 3:  return uniform (0, 1) == 1;
                default: return juce::Array<juce::var> { uniform (0, 9), "x" };
            }
        }

        juce::ValueTree makeChild()
        {
            juce::ValueTree child (uniform (0, 1) == 0 ? "param" : "Group");
            child.setProperty ("value", uniform (0, 100), nullptr);

            if (uniform (0, 2) == 0)
                child.appendChild (juce::ValueTree ("param").setProperty ("value", 1, nullptr), nullptr);

            return child;
        }

        juce::ValueTree root;
        std::mt19937 random;
    };
}

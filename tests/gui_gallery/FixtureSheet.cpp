/*
 * Gives a sheet its own copy of the fixture device and reaches into the device's state tree:
 * holdersOf() finds the nodes that have a named parameter, and the setters then change that
 * parameter in place through the node.
 */
#include "FixtureSheet.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace tavra::test::gallery
{
    namespace
    {
        // Adds a node before its descendants, which gives the tree's order. Parameter nodes are
        // not searched themselves.
        void collectHolders (const juce::ValueTree& node, const juce::String& name, juce::Array<juce::ValueTree>& holders)
        {
            if (shared::tree::findChildParameter (node, name).isValid())
                holders.add (node);

            for (const auto& child : node)
                if (! child.hasType (shared::treeIds::param))
                    collectHolders (child, name, holders);
        }
    }

    FixtureSheet::FixtureSheet (int width) : GallerySheet (width), device (loadFixtureDevice()) {}

    FixtureSheet::~FixtureSheet()
    {
        // The widgets belong to the base class, so they still exist while the attachments bound to
        // them go.
        attachments.clear();
    }

    juce::Array<juce::ValueTree> FixtureSheet::holdersOf (const juce::String& parameterName) const
    {
        juce::Array<juce::ValueTree> holders;
        collectHolders (device.state, parameterName, holders);
        return holders;
    }

    void FixtureSheet::setValue (const juce::ValueTree& holder, const juce::String& parameterName, const juce::var& value)
    {
        auto parameter = shared::tree::findChildParameter (holder, parameterName);
        jassert (parameter.isValid());
        // The tree handle is shared, so this write reaches the device's state; nullptr means no
        // undo.
        parameter.setProperty (shared::treeIds::value, value, nullptr);
    }

    void FixtureSheet::setNotEditable (const juce::ValueTree& holder, const juce::String& parameterName)
    {
        shared::tree::findChildParameter (holder, parameterName).setProperty (shared::treeIds::editable, false, nullptr);
    }
}

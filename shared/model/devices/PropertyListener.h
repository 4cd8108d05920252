#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace shared
{
    /** Calls a function with the new value whenever one property of a tree, or of any tree below it,
        changes. Stops listening when destroyed. Message thread only.
    */
    class PropertyListener : private juce::ValueTree::Listener
    {
    public:
        using Callback = std::function<void (const juce::var& newValue)>;

        /** With callNow, calls back at once with the property's current value (void when absent). */
        PropertyListener (const juce::ValueTree& tree, const juce::Identifier& property, Callback callback, bool callNow = false);
        ~PropertyListener() override;

    private:
        void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty) override;

        juce::ValueTree tree;
        juce::Identifier property;
        Callback callback;

        JUCE_DECLARE_NON_COPYABLE (PropertyListener)
    };
}

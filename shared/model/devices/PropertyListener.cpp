/*
 * Passes one property's changes to a callback for as long as the object lives.
 */
#include "shared/model/devices/PropertyListener.h"

namespace shared
{
    PropertyListener::PropertyListener (const juce::ValueTree& t, const juce::Identifier& p, Callback c, bool callNow)
        : tree (t), property (p), callback (std::move (c))
    {
        jassert (callback != nullptr);
        // JUCE keeps listeners per ValueTree object, so the destructor must remove this from the
        // same member.
        tree.addListener (this);

        if (callNow && callback != nullptr)
            callback (tree[property]);
    }

    PropertyListener::~PropertyListener()
    {
        tree.removeListener (this);
    }

    void PropertyListener::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty)
    {
        // Read from changedTree, which may be a descendant of tree.
        if (changedProperty == property && callback != nullptr)
            callback (changedTree[property]);
    }
}

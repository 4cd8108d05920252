/*
 * Holds the undo managers in a list whose positions are the output indices, refilled from the
 * device tree, and answers both static lookups through one bounds check.
 */
#include "control_app/widgets/dsp/UndoManagerRegistry.h"

#include "shared/model/tree/TreeIds.h"

JUCE_IMPLEMENT_SINGLETON (UndoManagerRegistry)

UndoManagerRegistry::~UndoManagerRegistry()
{
    // Clears JUCE's pointer to the singleton, which would otherwise still refer to the deleted
    // object.
    clearSingletonInstance();
}

void UndoManagerRegistry::setState (const juce::ValueTree& device)
{
    managers.clear();

    const auto outputs = device.getChildWithName (shared::treeIds::State).getChildWithName (shared::treeIds::Outputs);

    for (int i = 0; i < outputs.getNumChildren(); ++i)
        managers.push_back (std::make_shared<juce::UndoManager> (maxUnitsKept, minTransactionsKept));
}

std::shared_ptr<juce::UndoManager> UndoManagerRegistry::getManager (int index) const
{
    // The range test comes before the cast, so -1 gives null and not a huge position.
    return juce::isPositiveAndBelow (index, getNumUndoManagers()) ? managers[(size_t) index] : nullptr;
}

juce::UndoManager* UndoManagerRegistry::getUndoManager (int index)
{
    return getInstance()->getManager (index).get();
}

std::shared_ptr<juce::UndoManager> UndoManagerRegistry::getSharedUndoManager (int index)
{
    return getInstance()->getManager (index);
}

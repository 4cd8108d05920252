#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** One undo history per output of the bound device, shared by every editor of that output (EQ window and
    panels, the speaker groups' paste), handed out by the output's "index".

        UndoManagerRegistry::getInstance()->setState (device);           // on every device binding
        auto history = UndoManagerRegistry::getSharedUndoManager (3);      // kept by an editor
        UndoManagerRegistry::getUndoManager (3)->undo();                   // used at once

    Binding a device replaces the histories. The managers are shared: a holder that is not rebound keeps
    its old manager alive, so it never reaches one that the registry let go of. The application owns the
    registry it creates through getInstance() and deletes it at shut-down (deleteInstance()).

    Creation is guarded by a lock; everything else happens on the message thread.
*/
class UndoManagerRegistry
{
public:
    UndoManagerRegistry() = default;
    ~UndoManagerRegistry();

    /** Drops every history and makes one per child of the device's "State" > "Outputs", in child order;
        none when either node is missing. */
    void setState (const juce::ValueTree& device);

    /** The manager at that position, or null for a position outside the list. Creates the registry when
        there is none. For a caller that uses it at once: keep the shared one otherwise. */
    static juce::UndoManager* getUndoManager (int index);

    /** The same, shared with the caller, so it stays valid until the caller lets go of it. */
    static std::shared_ptr<juce::UndoManager> getSharedUndoManager (int index);

    int getNumUndoManagers() const noexcept   { return (int) managers.size(); }

    // What each history keeps: at most this many units, and at least this many transactions.
    static constexpr int maxUnitsKept = 30000;
    static constexpr int minTransactionsKept = 30;

    JUCE_DECLARE_SINGLETON (UndoManagerRegistry, false)

private:
    std::shared_ptr<juce::UndoManager> getManager (int index) const;

    std::vector<std::shared_ptr<juce::UndoManager>> managers;

    JUCE_DECLARE_NON_COPYABLE (UndoManagerRegistry)
};

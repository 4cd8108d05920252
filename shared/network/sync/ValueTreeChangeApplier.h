#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace shared
{
    /** Which records a block may apply. The device server applies its clients' blocks with
        propertyChangesOnly, so that a client can set values but never add, remove or move nodes.
    */
    enum class ApplyMode
    {
        allChanges,
        propertyChangesOnly
    };

    /** Applies a block of change records (see ValueTreeChangeRecords.h) to root, record by record.

        The block comes from the network, so it is decoded with bounded readers. A record is read in
        full before it touches the tree. A record that does not fit the tree (a path or index out of
        range), that the mode does not allow, or that carries a full tree is skipped and the rest of
        the block still applies. A record cut short or with an unknown type ends the block there,
        since the next record cannot be found; records before it stay applied.

        Property changes do not notify listenerToExclude (null: every listener hears them); all other
        changes notify every listener. No undo manager is used.

        Returns true when every record of the block was applied (an empty block included).
    */
    bool applyValueTreeChanges (juce::ValueTree& root, const void* data, std::size_t numBytes,
                                juce::ValueTree::Listener* listenerToExclude = nullptr,
                                ApplyMode mode = ApplyMode::allChanges);
}

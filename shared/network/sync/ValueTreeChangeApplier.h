#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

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

    /** How many records a block holds, read as applying would read them and applying none; the
        records before a cut-short or unknown one when there is one.
    */
    std::size_t countChangeRecords (const void* data, std::size_t numBytes);

    /** One property change of a block, read and not yet made. */
    struct PropertyChange
    {
        juce::ValueTree target;
        juce::Identifier property;
        juce::var value;
    };

    /** Reads a block that holds property changes of existing nodes only, without applying any of it.
        Nothing when the block holds another kind of record, a path that names no node, or cannot be
        read.
    */
    std::optional<std::vector<PropertyChange>> readPropertyChanges (const juce::ValueTree& root, const void* data,
                                                                    std::size_t numBytes);

    /** Says whether a property change that a peer asks for may be made. */
    using PropertyChangeCheck = std::function<bool (const juce::ValueTree& target, const juce::Identifier& property,
                                                    const juce::var& value)>;

    /** Applies a peer's block all or nothing: every record is read and checked before any applies,
        and the block applies only when each is a property change of an existing node that the
        check allows. Returns true when it applied (an empty block included).
    */
    bool applyCheckedPropertyChanges (juce::ValueTree& root, const void* data, std::size_t numBytes,
                                      const PropertyChangeCheck& check,
                                      juce::ValueTree::Listener* listenerToExclude = nullptr);
}

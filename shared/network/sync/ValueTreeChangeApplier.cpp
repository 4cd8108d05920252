/*
 * Decodes blocks of change records and makes the changes they describe in a tree. Apart from a
 * full sync, a record is a type byte, a path of child indices from the root and a body that
 * depends on the type. applyRecord decodes one record and applies or skips it;
 * applyValueTreeChanges and countChangeRecords repeat it until the reader is exhausted. The
 * checked route instead collects property changes with readPropertyChanges and sets them once the
 * check has accepted them all. An exception thrown on malformed data is caught here and becomes
 * part of the result.
 */
#include "shared/network/sync/ValueTreeChangeApplier.h"

#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/sync/ValueTreeChangeRecords.h"

namespace shared
{
    namespace
    {
        using maronel::network::BoundedValueTreeReader;

        // The limit given to readCount for a path's length; fewer bytes left in the block lower
        // it, so with 10 bytes left it is 10.
        constexpr int maxPathLength = 65535;

        /** Reads a path and walks it from root; an invalid tree when an index has no child. */
        juce::ValueTree readTarget (BoundedValueTreeReader& reader, const juce::ValueTree& root)
        {
            // Every level takes at least one byte, so the bound on the length also bounds the loop.
            const auto numLevels = reader.readCount ((int) juce::jmin ((std::size_t) maxPathLength, reader.getBytesLeft()));
            // A path of no levels names root itself, since the loop then leaves this as it is.
            auto target = root;

            for (int level = 0; level < numLevels; ++level)
            {
                // Read even after the target was lost: the remaining indices must be consumed so
                // that the reader stands at the record's next field. For the path 0, 7, 2 where
                // child 0 has three children, the 7 makes the target invalid and the 2 is read and
                // ignored.
                const auto index = reader.readCompressedInt();

                if (target.isValid())
                    target = juce::isPositiveAndBelow (index, target.getNumChildren()) ? target.getChild (index)
                                                                                     : juce::ValueTree();
            }

            return target;
        }

        juce::Identifier readPropertyName (BoundedValueTreeReader& reader)
        {
            const auto name = reader.readString();

            // A juce::Identifier must not be empty, so an empty name counts as malformed data and
            // ends the block through the exception.
            if (name.isEmpty())
                throw maronel::network::MaronelNetworkException (maronel::network::MaronelNetworkException::notEnoughData);

            return name;
        }

        // After applied and skipped the reader stands at the start of the next record, so a loop
        // may go on; after endOfBlock it must stop.
        enum class RecordResult { applied, skipped, endOfBlock };

        RecordResult applyRecord (BoundedValueTreeReader& reader, juce::ValueTree& root,
                                  juce::ValueTree::Listener* excluded, ApplyMode mode)
        {
            // A byte that matches no enumerator passes through the cast and ends up in the default
            // case.
            const auto type = (ChangeType) reader.readByte();
            const bool structureAllowed = mode == ApplyMode::allChanges;

            switch (type)
            {
                case ChangeType::propertyChanged:
                {
                    // The reads follow the order in which writePropertyChanged writes. The test
                    // for a missing target waits until they are done, since an early return would
                    // leave the reader in the middle of this record.
                    auto target = readTarget (reader, root);
                    const auto name = readPropertyName (reader);
                    const auto value = reader.readVar();

                    if (! target.isValid())
                        return RecordResult::skipped;

                    target.setPropertyExcludingListener (excluded, name, value, nullptr);
                    return RecordResult::applied;
                }

                case ChangeType::propertyRemoved:
                {
                    auto target = readTarget (reader, root);
                    const auto name = readPropertyName (reader);

                    // Removing a property needs allChanges although it leaves the nodes alone:
                    // propertyChanged is the one type that propertyChangesOnly lets through.
                    if (! target.isValid() || ! structureAllowed)
                        return RecordResult::skipped;

                    target.removeProperty (name, nullptr);
                    return RecordResult::applied;
                }

                case ChangeType::childAdded:
                {
                    auto target = readTarget (reader, root);
                    const auto index = reader.readCompressedInt();
                    const auto child = reader.readTree();

                    if (! target.isValid() || ! child.isValid() || ! structureAllowed)
                        return RecordResult::skipped;

                    target.addChild (child, index, nullptr); // an index past the end appends
                    return RecordResult::applied;
                }

                case ChangeType::childRemoved:
                {
                    auto target = readTarget (reader, root);
                    const auto index = reader.readCompressedInt();

                    // The index counts the children as the block's earlier records left them:
                    // removing a parent's first two children takes index 0 twice.
                    if (! target.isValid() || ! structureAllowed
                        || ! juce::isPositiveAndBelow (index, target.getNumChildren()))
                        return RecordResult::skipped;

                    target.removeChild (index, nullptr);
                    return RecordResult::applied;
                }

                case ChangeType::childMoved:
                {
                    auto target = readTarget (reader, root);
                    const auto oldIndex = reader.readCompressedInt();
                    const auto newIndex = reader.readCompressedInt();

                    // A move keeps the number of children, so both indices have the same limit:
                    // among three children, 0 to 2 is applied and 0 to 3 is skipped.
                    if (! target.isValid() || ! structureAllowed
                        || ! juce::isPositiveAndBelow (oldIndex, target.getNumChildren())
                        || ! juce::isPositiveAndBelow (newIndex, target.getNumChildren()))
                        return RecordResult::skipped;

                    target.moveChild (oldIndex, newIndex, nullptr);
                    return RecordResult::applied;
                }

                case ChangeType::fullSync:
                    // JUCE's full-sync record carries a whole tree and no path. It would replace the
                    // root, which a mirror never takes from a change block: read past it.
                    reader.readTree();
                    // Counts as skipped, so a block with such a record reports false even when its
                    // other records were applied.
                    return RecordResult::skipped;

                default:
                    return RecordResult::endOfBlock; // where this record ends is unknown
            }
        }
    }

    bool applyValueTreeChanges (juce::ValueTree& root, const void* data, std::size_t numBytes,
                                juce::ValueTree::Listener* listenerToExclude, ApplyMode mode)
    {
        if (data == nullptr || numBytes == 0)
            return true;

        BoundedValueTreeReader reader (data, numBytes);
        bool allApplied = true;

        try
        {
            // Each pass reads at least a type byte, so the loop comes to an end.
            while (! reader.isExhausted())
            {
                const auto result = applyRecord (reader, root, listenerToExclude, mode);

                if (result == RecordResult::endOfBlock)
                    return false;

                // One skipped record settles the result for the whole block, but later records are
                // still tried.
                if (result == RecordResult::skipped)
                    allApplied = false;
            }
        }
        catch (const maronel::network::MaronelNetworkException&)
        {
            return false; // a record cut short or malformed: it and what follows are dropped
        }

        return allApplied;
    }

    std::size_t countChangeRecords (const void* data, std::size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return 0;

        BoundedValueTreeReader reader (data, numBytes);
        juce::ValueTree nowhere; // every path misses it: nothing is applied
        std::size_t numRecords = 0;

        try
        {
            // The count rises only after a record was read to its end, skipped ones included: when
            // the third of three records is cut short, the exception leaves it at 2.
            while (! reader.isExhausted() && applyRecord (reader, nowhere, nullptr, ApplyMode::allChanges) != RecordResult::endOfBlock)
                ++numRecords;
        }
        catch (const maronel::network::MaronelNetworkException&)
        {
        }

        return numRecords;
    }

    std::optional<std::vector<PropertyChange>> readPropertyChanges (const juce::ValueTree& root, const void* data,
                                                                    std::size_t numBytes)
    {
        std::vector<PropertyChange> changes;

        // An empty list means that there is nothing to do, which applyCheckedPropertyChanges
        // treats as success, unlike nullopt.
        if (data == nullptr || numBytes == 0)
            return changes;

        BoundedValueTreeReader reader (data, numBytes);

        try
        {
            while (! reader.isExhausted())
            {
                // The type byte is consumed here, so what follows is read as in applyRecord's
                // propertyChanged case, but into a list.
                if ((ChangeType) reader.readByte() != ChangeType::propertyChanged)
                    return std::nullopt;

                auto target = readTarget (reader, root);
                const auto name = readPropertyName (reader);
                auto value = reader.readVar();

                // The paths are resolved while the tree is still unchanged, which suits a block of
                // property changes because these shift no child indices.
                if (! target.isValid())
                    return std::nullopt;

                changes.push_back ({ std::move (target), name, std::move (value) });
            }
        }
        catch (const maronel::network::MaronelNetworkException&)
        {
            return std::nullopt;
        }

        return changes;
    }

    bool applyCheckedPropertyChanges (juce::ValueTree& root, const void* data, std::size_t numBytes,
                                      const PropertyChangeCheck& check, juce::ValueTree::Listener* listenerToExclude)
    {
        auto changes = readPropertyChanges (root, data, numBytes);

        if (! changes.has_value())
            return false;

        // Every check runs before the first value is set, so a check that looks at the tree sees
        // none of this block's changes.
        for (const auto& change : *changes)
            if (! check (change.target, change.property, change.value))
                return false;

        // Each target refers to the node itself, so no path is resolved again. When a block sets
        // the same property twice, both are set in block order and the later value remains.
        for (auto& change : *changes)
            change.target.setPropertyExcludingListener (listenerToExclude, change.property, change.value, nullptr);

        return true;
    }
}

#pragma once

#include "shared/model/values/IValueModelFactory.h"

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    /** The model the factory named by the description's "type" builds, with valType and (when the
        description has a non-void "vmId") vmId set from it; empty when no factory matches.
    */
    ValueModelPtr createValueModel (const ValueModelFactoryRegistry& factories, const juce::ValueTree& vm);

    /** A registry with the "range" and "lookup" factories. */
    ValueModelFactoryRegistry makeDefaultValueModelFactories();

    /** The value models of one device, by id.

        A value-model description is a "vm" tree {"type": "range" or "lookup", "valType",
        optional "vmId"} with "key" children: one {"min", "max", "defaultValue", "interval", "skew",
        "validChars", "displayUnit"} for a range, one {"value", "name", "displayUnit"} per table entry
        for a lookup. A parameter node's "key" holds the vmId of its model.

        Device server: each device model builds its descriptions and calls addValueModel; the
        descriptions (which have no parent) are collected into getValueModelsTree(), which the
        device interface attaches under the device node. A description added without "vmId" gets the
        next anonymous id (2147483647, 2147483646, ...) and that id is written into its "vmId", so that
        removeValueModel finds it and clients register it under the same id.

        Client: when a device is selected, clear() and then addValueModel for each child of the received
        "VMs" node, in order; then look models up with getValueModel (param node's "key").

        Message thread only.
    */
    class ValueModelService
    {
    public:
        /** A service with its own registry holding the "range" and "lookup" factories. */
        ValueModelService();

        /** A service over a registry that the caller owns and keeps alive longer than the service. */
        explicit ValueModelService (ValueModelFactoryRegistry& factories);

        ValueModelService (const ValueModelService&) = delete;
        ValueModelService& operator= (const ValueModelService&) = delete;

        /** Stores the factory under its type text, replacing one of the same type. */
        static void registerFactory (ValueModelFactoryRegistry& factories, std::shared_ptr<IValueModelFactory> factory);

        /** The same, on this service's registry. */
        void registerFactory (std::shared_ptr<IValueModelFactory> factory);

        /** Creates the model of the description and registers it. A description without a parent is
            collected into the "VMs" tree (also when no factory matched). Returns the model, or an empty
            pointer when no factory matches the "type".
        */
        ValueModelPtr addValueModel (juce::ValueTree vm);

        /** Gives the model an id when it has none (the next anonymous id) and stores it under its id,
            replacing any model stored under that id.
        */
        void registerModel (ValueModelPtr model);

        /** When "VMs" holds a child whose "vmId" is the id, drops the model registered under the id and
            removes that child (no undo). An id without such a child changes nothing.
        */
        void removeValueModel (int vmId);

        /** The model registered under the id, or an empty pointer. */
        ValueModelPtr getValueModel (int vmId) const;

        /** Drops every model, restarts anonymous ids at 2147483647 and starts a new empty "VMs" tree. */
        void clear();

        /** The service's own "VMs" tree (a handle, not a copy). */
        juce::ValueTree getValueModelsTree() const { return vmsTree; }

        static constexpr int firstAnonymousId = 0x7fffffff;

    private:
        ValueModelFactoryRegistry ownFactories;
        ValueModelFactoryRegistry* factories = nullptr;
        juce::ValueTree vmsTree;
        int anonymousCount = 0;
        std::map<int, ValueModelPtr> models;
    };

    using ValueModelServicePtr = std::shared_ptr<ValueModelService>;
}

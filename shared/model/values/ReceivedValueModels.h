#pragma once

#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    /** Keeps a client's value-model service in step with a mirrored device's "VMs" node: every
        description is registered when the device is bound, and again whenever one arrives or changes
        later (a renderer that links publishes its layouts that way), under the same id.

            ReceivedValueModels received (service);
            received.bind (device);     // clears the service first

        Message thread only.
    */
    class ReceivedValueModels : private juce::ValueTree::Listener
    {
    public:
        explicit ReceivedValueModels (ValueModelService& service);
        ~ReceivedValueModels() override;

        /** Clears the service and registers the device's descriptions; an invalid tree only clears. */
        void bind (const juce::ValueTree& device);

    private:
        void registerDescriptionHolding (juce::ValueTree tree);

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override  { registerDescriptionHolding (tree); }
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override     { if (parent != vms) registerDescriptionHolding (parent); }

        ValueModelService& service;
        juce::ValueTree vms;

        JUCE_DECLARE_NON_COPYABLE (ReceivedValueModels)
    };
}

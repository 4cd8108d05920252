#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace shared
{
    /** What an owner keeps of a parameter model: the parameter node and the three typed writes.

        Each ParameterModel<T> overrides only the write of its own T; a write of another type is
        ignored. So owners that keep models of mixed types as ParameterModelBase pointers call the
        overload that fits the control, and a mismatch does nothing.

        Write modes:
        - silent (0): the node is written when the constrained value differs; the change handler is not
          called. Device models write device read-backs this way, so nothing is echoed to the device.
        - notifyIfChanged (1): written and handler called only when the value differs.
        - force (2): always written (the tree notifies nothing when the stored value is identical) and
          the handler always called.
    */
    struct ParameterModelBase
    {
        enum WriteMode : int
        {
            silent = 0,
            notifyIfChanged = 1,
            force = 2
        };

        virtual ~ParameterModelBase() = default;

        virtual void setValue (const juce::String& newValue, int mode);
        virtual void setValue (int newValue, int mode);
        virtual void setValue (float newValue, int mode);

        /** The "param" node: {"name", "value", "key" (the vmId of its value model), optional "editable"}. */
        juce::ValueTree param;
    };

    /** The node's "editable" as bool; true when the property is absent. */
    bool isParameterEditable (const ParameterModelBase& model);
}

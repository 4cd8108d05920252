#pragma once

#include "shared/model/devices/PropertyListener.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>

/** What a bound widget keeps of its parameter: the "param" node, a listener on its "value" and the
    device's value-model service; and the one way a user edit reaches the node.

        binding.bind (node, service, [this] (const juce::var& v) { showValue (v); });  // shows v at once
        ...
        if (auto written = binding.write (newValue, ParameterBinding::Echo::quiet))
            showValue (*written);

    Writes go through the model that the node's "key" names, looked up at the time of the write, so a
    service that was cleared meanwhile writes nothing. A node without "key" writes nothing either: reading
    the missing key as 0 would constrain it by the device's switch model. Message thread only.
*/
class ParameterBinding
{
public:
    using ValueCallback = std::function<void (const juce::var& value)>;

    /** Whether the widget's own listener hears its write. */
    enum class Echo { heard, quiet };

    /** What is stored of the constrained value: itself, or it turned into a whole number or a text. */
    enum class StoreAs { constrained, integer, text };

    /** Binds to the node and reports its "value" at once and on every change. An invalid node or a null
        service only drops the earlier binding.
    */
    void bind (const juce::ValueTree& node, shared::ValueModelServicePtr service, ValueCallback onValue);

    /** Stops listening and forgets the node and the service. */
    void clear();

    bool isBound() const                    { return listener != nullptr; }
    juce::ValueTree getNode() const         { return node; }

    /** The model the node's "key" names, or empty (no node, no key or no such model). */
    shared::ValueModelPtr getValueModel() const;

    /** Passes the value through the model's constrain and sets it as the node's "value" without undo.
        Returns what was set, or nothing when nothing could be (see above) or the result is not a finite
        value.
    */
    std::optional<juce::var> write (const juce::var& value, Echo echo = Echo::heard, StoreAs storeAs = StoreAs::constrained);

private:
    juce::ValueTree node;
    shared::ValueModelServicePtr service;
    std::unique_ptr<shared::PropertyListener> listener;
    bool writingQuietly = false;
};

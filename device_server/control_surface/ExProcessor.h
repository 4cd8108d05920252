#pragma once

#include "device_server/control_surface/SurfaceLibrary.h"

#include "shared/model/values/ValueModelService.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

/** A processor on the surface: the base of the monitor and key-command processors and of the channel
    strips. It owns the library's processor object and hands the library's primitive events to
    onPrimitive.

    Events reach a processor only between setReceivingSurfaceEvents (true) and (false). The library is
    given a number, never this object's address, and an event for a number no longer receiving is
    dropped: a late event for a processor that has gone (its device was unplugged) cannot reach freed
    bindings. A processor is built whole before it receives, and every subclass stops receiving first
    thing in its destructor, before its controls go.
*/
class ExProcessor
{
public:
    explicit ExProcessor (std::shared_ptr<shared::ValueModelService> service);
    virtual ~ExProcessor();

    EuHandle getHandle() const noexcept    { return handle; }

    /** The value model of a parameter node (its "key"), or none. */
    shared::ValueModelPtr getValueModel (const juce::ValueTree& parameter) const;

    /** Sets the parameter's "value" to what its value model makes of the value (no undo), leaving out the
        listener when one is given. Nothing is written without a model, or when the model gives no finite
        value: what comes from the surface reaches the device only through the parameter's model.
    */
    bool writeParameter (juce::ValueTree parameter, const juce::var& value, juce::ValueTree::Listener* excluded = nullptr) const;

    /** Starts or stops the delivery of surface events; stopping waits for an event being delivered. */
    void setReceivingSurfaceEvents (bool shouldReceive);

    /** A primitive's event, possibly on a thread of the library: only reads primitives and triggers
        updates. Event codes other than tavra::eucon::valueChangedEvent are for the subclasses to ignore.
    */
    virtual void onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value);

private:
    static void deliverEvent (void* context, int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value);

    std::shared_ptr<shared::ValueModelService> service;
    const uintptr_t eventToken;
    EuHandle handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ExProcessor)
};

/** The "param" node named `name`: anywhere below the tree (the last in depth-first order) when deep,
    else the first direct child; an invalid tree when there is none.
*/
juce::ValueTree findParam (const juce::ValueTree& tree, const juce::String& name, bool deep);

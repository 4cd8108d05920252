#pragma once

#include "device_server/control_surface/ExProcessor.h"

/** A control on the surface: the library's control object of one kind, named and, once given an id,
    added to its processor. A control made without a processor is never added to one.

    Subclasses own their primitives as members, so these go before the control is removed from its
    processor and destroyed.
*/
class ControlWrapper
{
public:
    /** What differs between the kinds on the library's side. */
    struct Kind
    {
        EuHandle (tavra::platform::EuConLibrary::*construct) (EuHandle) const;
        PrimitiveQuery query;
    };

    ControlWrapper (const Kind& kind, const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* processor);
    virtual ~ControlWrapper();

    /** Role (attribute 35), id, and into the processor. */
    virtual void addToProcessor (int id, int role);

    /** Id and into the processor, without role. */
    virtual void setId (int id);

    EuHandle getHandle() const noexcept             { return handle; }
    ExProcessor* getProcessor() const noexcept      { return processor; }
    PrimitiveQuery getPrimitiveQuery() const noexcept { return query; }

    static constexpr uint32_t roleAttribute = 35;

protected:
    void setAttribute (uint32_t attribute, int value);
    void setIdAndAdd (int id);

private:
    ExProcessor* const processor;
    const PrimitiveQuery query;
    EuHandle handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ControlWrapper)
};

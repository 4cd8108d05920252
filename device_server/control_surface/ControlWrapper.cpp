/*
 * Creates, names, registers and destroys the library object behind each control. A subclass passes
 * a Kind, whose member pointer selects the constructor function, and can build its primitives from
 * the handle at once because this base is complete by then.
 */
#include "device_server/control_surface/ControlWrapper.h"

ControlWrapper::ControlWrapper (const Kind& kind, const juce::String& persistenceId, const juce::String& visibleName, ExProcessor* owner)
    : processor (owner), query (kind.query)
{
    const auto& library = eucon();
    // A null processor is passed on as a null handle, and the control is still created.
    handle = (library.*kind.construct) (processor != nullptr ? processor->getHandle() : nullptr);
    library.EuControlSetPersistenceID (handle, persistenceId.toRawUTF8());
    library.EuControlSetUserVisibleName (handle, visibleName.toRawUTF8());
    library.EuControlSetSimpleFriendlyName (handle, visibleName.toRawUTF8());
}

ControlWrapper::~ControlWrapper()
{
    // Removal needs the processor's handle, so the processor must outlive its controls; only after
    // removal is the object destroyed.
    if (processor != nullptr)
        eucon().EuProcessorRemoveControl (processor->getHandle(), handle);

    eucon().EuControlDestructor (handle);
}

void ControlWrapper::addToProcessor (int id, int role)
{
    // The role is set before the id and the add, so it is in place when the processor receives the
    // control.
    setAttribute (roleAttribute, role);
    setIdAndAdd (id);
}

void ControlWrapper::setId (int id)
{
    setIdAndAdd (id);
}

void ControlWrapper::setAttribute (uint32_t attribute, int value)
{
    eucon().EuCommonSetAttribute2Uint32Int32 (handle, attribute, value, 0);
}

void ControlWrapper::setIdAndAdd (int id)
{
    eucon().EuControlSetId (handle, id);

    if (processor != nullptr)
        eucon().EuProcessorAddControl (processor->getHandle(), handle);
}

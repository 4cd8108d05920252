/*
 * Keeps one library node alive for as long as the wrapper exists and passes each call on to it
 * through the handle. Registering a processor also switches on the delivery of its surface events.
 */
#include "device_server/control_surface/ExNode.h"

ExNode::ExNode() : handle (eucon().EuNodeConstructor()) {}

ExNode::~ExNode()
{
    eucon().EuNodeDestructor (handle);
}

void ExNode::freeze()   { eucon().EuNodeFreeze (handle); }
void ExNode::thaw()     { eucon().EuNodeThaw (handle); }

void ExNode::setNames (const juce::String& persistenceId, const juce::String& displayName)
{
    eucon().EuNodeSetPersistenceID (handle, persistenceId.toRawUTF8());
    eucon().EuNodeSetUserVisibleName (handle, displayName.toRawUTF8());
    eucon().EuNodeSetSimpleFriendlyName (handle, displayName.toRawUTF8());
}

void ExNode::registerProcessor (ExProcessor& processor)
{
    eucon().EuNodeRegisterProcessor (handle, processor.getHandle());
    processor.setReceivingSurfaceEvents (true);
}

void ExNode::unregisterAllProcessors()
{
    // Ends only the library's registrations: a processor goes on receiving until its own
    // setReceivingSurfaceEvents (false).
    eucon().EuNodeUnregisterAllProcessors (handle);
}

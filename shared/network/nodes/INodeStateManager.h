#pragma once

#include "shared/network/nodes/INode.h"

namespace maronel::network
{
    /** The node table as its listeners see it. */
    class INodeStateManager
    {
    public:
        /** Called on the message thread with the node table's lock held; a listener may read the
            table (e.g. NodeStateManager::getNode) but must not block.
        */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            /** A node was put in the table (also reported again for a node that was already there). */
            virtual void nodeAdded (INode*) {}

            /** The node is leaving the table; it is destroyed right after this call. */
            virtual void nodeRemoved (INode*) {}

            /** Discovery reported a new address for the node. */
            virtual void nodeUpdated (INode*) {}

            /** The node's Announce arrived over a TCP connection: the connection is usable. */
            virtual void nodeConnected (INode*) {}

            /** The node's TCP connection was lost; the node stays in the table. */
            virtual void nodeDisconnected (INode*) {}

            /** The node asked for the meter groups it takes of the device with that key (see
                NodeStateManager::getMeterGroupsTaken); it wants the device's next frame too.
            */
            virtual void nodeMeterRequestChanged (INode*, int /*deviceKey*/) {}
        };

        virtual ~INodeStateManager() = default;

        virtual void addListener (Listener* listener) = 0;
        virtual void removeListener (Listener* listener) = 0;
    };
}

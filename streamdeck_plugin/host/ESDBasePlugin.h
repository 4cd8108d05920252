#pragma once

#include "streamdeck_plugin/host/ESDHostEvent.h"

/** What the host connection delivers to the plug-in. Called on the connection's thread, in arrival
    order; the plug-in hands the events on to its message thread.
*/
class ESDBasePlugin
{
public:
    virtual ~ESDBasePlugin() = default;

    /** The registration was sent: operations may be sent from now on. */
    virtual void connected() {}

    virtual void handleHostEvent (const ESDHostEvent& event) = 0;
};

#pragma once

#include "streamdeck_plugin/host/ESDHostEvent.h"

#include <string>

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

    /** Before a message is decoded, with the event name ESDHostEvent::peekEventName found in it: true
        when the plug-in took the message's text as it stands (moving it out of `text`), to decode it
        only should it ever handle it; false when the message is to be decoded and handed on as usual.
        A flood is read this way at the speed of one pass over its bytes.
    */
    virtual bool takeUndecoded (const juce::String& eventName, std::string& text)
    {
        juce::ignoreUnused (eventName, text);
        return false;
    }
};

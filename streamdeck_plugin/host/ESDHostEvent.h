#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** One event from the Stream Deck host, decoded from the JSON text of one WebSocket message.

    The host's text is outside data: decode() reads it with the bounded JSON reader and refuses
    anything that is not an object with a text "event", messages above maxMessageBytes, text holding a
    zero character (a raw byte or a \u0000 escape: the plug-in's texts would end at it), events that
    address an action without a context, and payloads or settings that are not objects. A refused
    message changes nothing; the reason is returned for the log. Members of the payload's "settings" that
    no action reads (settingsMembersRead) are passed over in one pass over their bytes, never decoded:
    a key's settings may be up to a host message long.
*/
struct ESDHostEvent
{
    static constexpr size_t maxMessageBytes = 256 * 1024;

    /** The settings members the actions read; decode() skips every other member of "settings" unread. */
    static constexpr const char* settingsMembersRead[] { "item", "action", "step", "profile" };
    static constexpr int maxContextLength = 256;
    static constexpr int maxDialTicks = 1000;

    juce::String event;
    juce::String action;     // the action's id, as the package names it
    juce::String context;    // one placed key or dial
    juce::String device;
    juce::var payload;       // always an object (empty when the host sent none)
    juce::var settings;      // the payload's "settings", always an object

    /** "dialRotate": the turn, clamped to +-maxDialTicks; "pressed" while the dial is held down. */
    int ticks = 0;
    bool pressed = false;
    /** "touchTap": a long touch. */
    bool hold = false;

    /** Events that address one action (keys, dials, appearance, settings, property inspector). */
    bool isActionEvent() const;

    /** Events the plug-in takes no notice of (global settings, devices, wake-up) and unknown ones. */
    bool isIgnored() const;

    static std::optional<ESDHostEvent> decode (const juce::String& text, juce::String& error);
    static std::optional<ESDHostEvent> decode (const void* data, size_t size, juce::String& error);

    /** The top-level "event" of a message, found by one pass over its bytes without decoding it: for a
        reader that may drop the event unread. Nothing when one pass cannot tell (not an object, no such
        member or more than one, an escape in a member's name or in the event's, above maxMessageBytes);
        when a name is found and decode() accepts the message, decode() finds the same name.
    */
    static std::optional<juce::String> peekEventName (const void* data, size_t size);

    /** What one pass finds of the event's name, action id and context, as peekEventName finds the name;
        the action id or context is empty where one pass cannot tell it (absent, not a text, escaped,
        given twice).
    */
    struct Address
    {
        juce::String event, action, context;
    };

    static std::optional<Address> peekAddress (const void* data, size_t size);

    static bool isActionEventName (const juce::String& name);

    /** The log line for a message the decoder refused. */
    static juce::String refusalLine (const juce::String& error);
};

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** One event from the Stream Deck host, decoded from the JSON text of one WebSocket message.

    The host's text is outside data: decode() reads it with the bounded JSON reader and refuses
    anything that is not an object with a text "event", messages above maxMessageBytes, events that
    address an action without a context, and payloads or settings that are not objects. A refused
    message changes nothing; the reason is returned for the log.
*/
struct ESDHostEvent
{
    static constexpr size_t maxMessageBytes = 256 * 1024;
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
};

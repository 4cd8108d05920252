#include "streamdeck_plugin/host/ESDHostEvent.h"

#include "shared/model/json/BoundedJsonReader.h"

#include <cstring>
#include <string_view>

namespace
{
    const juce::StringArray actionEvents { "keyDown", "keyUp", "dialDown", "dialUp", "dialRelease", "dialRotate", "touchTap",
                                           "willAppear", "willDisappear", "didReceiveSettings", "sendToPlugin",
                                           "propertyInspectorDidAppear", "propertyInspectorDidDisappear" };

    juce::var objectOrEmpty (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr ? value : juce::var (new juce::DynamicObject());
    }

    std::optional<juce::String> optionalText (const juce::var& object, const char* name, juce::String& error)
    {
        const auto& value = object[name];

        if (value.isVoid())
            return juce::String();

        if (! value.isString())
        {
            error = juce::String ("\"") + name + "\" is not text";
            return std::nullopt;
        }

        return value.toString();
    }

    /** What one pass over a message's bytes finds, tracking only nesting and texts: enough to name its
        event without decoding it, and to see an escaped zero character that decoding would hide.
    */
    struct MessageScan
    {
        int eventMembers = 0;           // top-level members named "event"
        std::string_view eventName;     // the first one's text, when it holds no escape
        int actionMembers = 0, contextMembers = 0;
        std::string_view actionId, context;   // their texts, likewise
        bool escapedTopLevelName = false;
        bool zeroCharacter = false;     // a \u0000 escape in some text
    };

    MessageScan scanMessage (std::string_view text)
    {
        MessageScan scan;
        int depth = 0;
        bool topIsObject = false;
        bool expectName = false;     // at the top level, the next text names a member
        bool inEvent = false;        // the top-level member being read is "event"
        std::string_view* inText = nullptr;   // ... or "action" or "context": where its text goes

        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto c = text[i];

            if (c == '"')
            {
                const auto start = ++i;
                bool escaped = false;

                for (; i < text.size() && text[i] != '"'; ++i)
                {
                    if (text[i] == '\\')
                    {
                        escaped = true;
                        scan.zeroCharacter = scan.zeroCharacter || text.substr (i + 1, 5) == "u0000";
                        ++i;
                    }
                }

                if (depth != 1 || ! topIsObject)
                    continue;

                const auto value = text.substr (start, std::min (i, text.size()) - start);

                if (expectName)
                {
                    expectName = false;
                    scan.escapedTopLevelName = scan.escapedTopLevelName || escaped;
                    inEvent = value == "event";
                    scan.eventMembers += inEvent ? 1 : 0;
                    scan.actionMembers += value == "action" ? 1 : 0;
                    scan.contextMembers += value == "context" ? 1 : 0;
                    inText = value == "action" ? &scan.actionId : (value == "context" ? &scan.context : nullptr);
                }
                else if (inEvent)
                {
                    inEvent = false;

                    if (scan.eventMembers == 1 && ! escaped)
                        scan.eventName = value;
                }
                else if (inText != nullptr)
                {
                    if (! escaped)
                        *inText = value;

                    inText = nullptr;
                }
            }
            else if (c == '{' || c == '[')
            {
                if (++depth == 1)
                {
                    topIsObject = c == '{';
                    expectName = topIsObject;
                }
            }
            else if (c == '}' || c == ']')
            {
                --depth;
            }
            else if (c == ',')
            {
                expectName = depth == 1 && topIsObject;
                inEvent = false;
                inText = nullptr;
            }
        }

        return scan;
    }
}

std::optional<juce::String> ESDHostEvent::peekEventName (const void* data, size_t size)
{
    if (const auto address = peekAddress (data, size))
        return address->event;

    return std::nullopt;
}

std::optional<ESDHostEvent::Address> ESDHostEvent::peekAddress (const void* data, size_t size)
{
    if (size > maxMessageBytes)
        return std::nullopt;

    const auto scan = scanMessage ({ static_cast<const char*> (data), size });

    if (scan.eventMembers != 1 || scan.escapedTopLevelName || scan.eventName.empty())
        return std::nullopt;

    const auto text = [] (std::string_view view) { return juce::String::fromUTF8 (view.data(), (int) view.size()); };
    Address address { text (scan.eventName), {}, {} };

    if (scan.actionMembers == 1)
        address.action = text (scan.actionId);

    if (scan.contextMembers == 1)
        address.context = text (scan.context);

    return address;
}

bool ESDHostEvent::isActionEventName (const juce::String& name)
{
    return actionEvents.contains (name);
}

juce::String ESDHostEvent::refusalLine (const juce::String& error)
{
    return "Refused message from the Stream Deck host: " + error;
}

bool ESDHostEvent::isActionEvent() const
{
    return isActionEventName (event);
}

bool ESDHostEvent::isIgnored() const
{
    return ! isActionEvent();
}

std::optional<ESDHostEvent> ESDHostEvent::decode (const void* data, size_t size, juce::String& error)
{
    if (size > maxMessageBytes)
    {
        error = "message of " + juce::String ((juce::int64) size) + " bytes is too long";
        return std::nullopt;
    }

    // Text ends at a zero byte: what follows one would otherwise go unread and unrefused.
    if (size > 0 && std::memchr (data, 0, size) != nullptr)
    {
        error = "message holds a zero byte";
        return std::nullopt;
    }

    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size))
    {
        error = "message is not UTF-8";
        return std::nullopt;
    }

    return decode (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size), error);
}

std::optional<ESDHostEvent> ESDHostEvent::decode (const juce::String& text, juce::String& error)
{
    if ((size_t) text.getNumBytesAsUTF8() > maxMessageBytes)
    {
        error = "message is too long";
        return std::nullopt;
    }

    if (scanMessage ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }).zeroCharacter)
    {
        error = "message holds a zero character";
        return std::nullopt;
    }

    juce::String jsonError;
    const auto message = shared::parseBoundedJson (text, jsonError);

    if (message.getDynamicObject() == nullptr)
    {
        error = jsonError.isNotEmpty() ? jsonError : juce::String ("message is not an object");
        return std::nullopt;
    }

    ESDHostEvent decoded;

    if (! message["event"].isString() || message["event"].toString().isEmpty())
    {
        error = "message has no event name";
        return std::nullopt;
    }

    decoded.event = message["event"].toString();

    const auto action = optionalText (message, "action", error);
    const auto context = optionalText (message, "context", error);
    const auto device = optionalText (message, "device", error);

    if (! action || ! context || ! device)
        return std::nullopt;

    decoded.action = *action;
    decoded.context = *context;
    decoded.device = *device;

    const auto& payload = message["payload"];

    if (! payload.isVoid() && payload.getDynamicObject() == nullptr)
    {
        error = "payload is not an object";
        return std::nullopt;
    }

    decoded.payload = objectOrEmpty (payload);

    if (! decoded.isActionEvent())
        return decoded;

    if (decoded.context.isEmpty() || decoded.context.length() > maxContextLength)
    {
        error = decoded.event + " without a valid context";
        return std::nullopt;
    }

    const auto& settings = decoded.payload["settings"];

    if (! settings.isVoid() && settings.getDynamicObject() == nullptr)
    {
        error = "settings are not an object";
        return std::nullopt;
    }

    decoded.settings = objectOrEmpty (settings);

    if (decoded.event == "dialRotate")
    {
        const auto& ticks = decoded.payload["ticks"];

        if (! (ticks.isInt() || ticks.isInt64() || ticks.isDouble()))
        {
            error = "dialRotate without ticks";
            return std::nullopt;
        }

        decoded.ticks = (int) juce::jlimit ((double) -maxDialTicks, (double) maxDialTicks, (double) ticks);
        decoded.pressed = (bool) decoded.payload["pressed"];
    }
    else if (decoded.event == "touchTap")
    {
        decoded.hold = (bool) decoded.payload["hold"];
    }

    return decoded;
}

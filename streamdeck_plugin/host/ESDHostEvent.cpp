#include "streamdeck_plugin/host/ESDHostEvent.h"

#include "shared/model/json/BoundedJsonReader.h"

#include <cstring>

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
}

bool ESDHostEvent::isActionEvent() const
{
    return actionEvents.contains (event);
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

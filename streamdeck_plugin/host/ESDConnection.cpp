/*
 * Builds the host's messages as JSON objects and passes each to the virtual sendMessage, which
 * decides how it travels. The operations keep no state of their own, so no order of calls is
 * needed between them here. Those that concern a key or dial go through makeMessage.
 */
#include "streamdeck_plugin/host/ESDConnection.h"

namespace
{
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        // The returned var holds a counted reference to the object, which frees it with the last
        // copy.
        auto* result = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            result->setProperty (name, value);

        return juce::var (result);
    }
}

juce::var ESDConnection::makeMessage (const juce::String& event, const juce::String& context, const juce::var& payload)
{
    auto message = object ({ { "event", event }, { "context", context } });

    // A void payload leaves the member out altogether, whereas an empty string or 0 would still be
    // sent.
    if (! payload.isVoid())
        message.getDynamicObject()->setProperty ("payload", payload);

    return message;
}

juce::String ESDConnection::toJsonText (const juce::var& message)
{
    // The flag puts the whole text on one line.
    return juce::JSON::toString (message, true);
}

void ESDConnection::getSettings (const juce::String& context)
{
    sendMessage (makeMessage ("getSettings", context));
}

void ESDConnection::setState (const juce::String& context, int state)
{
    sendMessage (makeMessage ("setState", context, object ({ { "state", state } })));
}

void ESDConnection::setImage (const juce::String& context, const juce::String& image, int state)
{
    auto payload = object ({ { "image", image }, { "target", 0 } });

    // State 1 adds "state": 1 to the payload; the default of -1 adds nothing.
    if (state >= 0)
        payload.getDynamicObject()->setProperty ("state", state);

    sendMessage (makeMessage ("setImage", context, payload));
}

void ESDConnection::resetImage (const juce::String& context)
{
    sendMessage (makeMessage ("setImage", context, object ({ { "target", 0 } })));
}

void ESDConnection::setFeedback (const juce::String& context, const juce::var& payload)
{
    sendMessage (makeMessage ("setFeedback", context, payload));
}

void ESDConnection::showAlert (const juce::String& context)
{
    sendMessage (makeMessage ("showAlert", context));
}

void ESDConnection::sendToPropertyInspector (const juce::String& context, const juce::String& action, const juce::var& payload)
{
    auto message = makeMessage ("sendToPropertyInspector", context, payload);
    // "action" belongs beside "payload", not inside it. The var shares its object, so setting the
    // property here changes the message that is sent.
    message.getDynamicObject()->setProperty ("action", action);
    sendMessage (message);
}

void ESDConnection::logMessage (const juce::String& text)
{
    // Built by hand because makeMessage would add a "context", and a log line belongs to no key.
    sendMessage (object ({ { "event", "logMessage" }, { "payload", object ({ { "message", text } }) } }));
}

/*
 * Turns the bytes of one host message into an ESDHostEvent or a reason for refusing it. The byte
 * form of decode() checks length, zero bytes and UTF-8 and hands on to the text form, which scans
 * for escaped zero characters, cuts out unread settings members, parses the rest with the bounded
 * reader and then checks the fields one by one. The peek functions use the same scan to name an
 * event without parsing it. The length limit comes first on both paths and keeps sizes within an
 * int.
 */
#include "streamdeck_plugin/host/ESDHostEvent.h"

#include "shared/model/json/BoundedJsonReader.h"

#include <cstring>
#include <string_view>

namespace
{
    // Events named here need a context and have their settings read; an event with another name is
    // decoded without either and counts as ignored.
    const juce::StringArray actionEvents { "keyDown", "keyUp", "dialDown", "dialUp", "dialRelease", "dialRotate", "touchTap",
                                           "willAppear", "willDisappear", "didReceiveSettings", "sendToPlugin",
                                           "propertyInspectorDidAppear", "propertyInspectorDidDisappear" };

    // Callers can read members of the result without a null check: a missing value becomes a new
    // empty object.
    juce::var objectOrEmpty (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr ? value : juce::var (new juce::DynamicObject());
    }

    // Three outcomes: a missing member gives an empty text, a text gives itself, and a value of
    // another kind gives nothing, with the reason in error.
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

    // Walks the bytes once, counting brackets, and keeps texts only from depth 1 of an object. In
    // {"event":"keyUp","payload":{"event":"x"}} the first text is a name and sets inEvent, "keyUp"
    // becomes eventName, and the inner "event" at depth 2 is passed over, so eventMembers is 1. It
    // does not check syntax. The views in the result point into the given text and are valid only
    // as long as its bytes are.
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

                // In a text cut off right after a backslash, i ends one past the size, hence the
                // minimum.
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

                    // With a second "event" the count is 2 and peekAddress() gives up, so keeping
                    // the first text is enough.
                    if (scan.eventMembers == 1 && ! escaped)
                        scan.eventName = value;
                }
                else if (inText != nullptr)
                {
                    // An escaped text is left empty, which stands for not known.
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
                // At depth 1 a comma brings the next name; inside a nested object or array it does
                // not. A value that is not a text ends here too: {"event":5,"action":"a"} leaves
                // eventName empty.
                expectName = depth == 1 && topIsObject;
                inEvent = false;
                inText = nullptr;
            }
        }

        return scan;
    }

    /** A JSON text read by position, as far as passing over it needs: where each value ends. */
    struct JsonSkipper
    {
        std::string_view text;
        // Moves only forward. After a failure it stands wherever reading stopped, so the whole
        // pass must then be given up.
        size_t at = 0;

        void blanks()
        {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
                ++at;
        }

        /** A text from its opening quote; whether it held an escape. */
        std::optional<bool> string()
        {
            if (at >= text.size() || text[at] != '"')
                return std::nullopt;

            bool escaped = false;

            for (++at; at < text.size(); ++at)
            {
                if (text[at] == '"')
                {
                    // Left just past the closing quote, which members() counts on when it cuts out
                    // the name.
                    ++at;
                    return escaped;
                }

                if (text[at] == '\\')
                {
                    escaped = true;
                    // Passes over the escaped character, so that \" does not end the text.
                    ++at;
                }
            }

            return std::nullopt;
        }

        /** Any value, nested as deep as it is, without recursion; its brackets must pair. */
        bool value()
        {
            blanks();
            const auto start = at;
            std::string open;

            while (at < text.size())
            {
                const auto c = text[at];

                if (c == '"')
                {
                    if (! string())
                        return false;
                }
                else if (c == '{' || c == '[')
                {
                    open += c;
                    ++at;
                }
                else if (c == '}' || c == ']')
                {
                    // A closing bracket with none open belongs to the enclosing object. With
                    // nothing read before it, as in {"a":}, there was no value.
                    if (open.empty())
                        return at > start;

                    if (open.back() != (c == '}' ? '{' : '['))
                        return false;

                    open.pop_back();
                    ++at;
                }
                else if (c == ',' && open.empty())
                {
                    return at > start;
                }
                else
                {
                    ++at;
                }

                // At the outermost level a value ends only where a comma or a closing bracket
                // follows.
                if (open.empty())
                {
                    blanks();

                    if (at < text.size() && (text[at] == ',' || text[at] == '}' || text[at] == ']'))
                        return at > start;
                }
            }

            return false;
        }

        /** The members of the object at `at`, each as (name, where its text starts, where its value
            ends), calling onMember with the name's text; false when it is not a well-formed object.
        */
        template <typename OnMember>
        bool members (OnMember&& onMember)
        {
            blanks();

            if (at >= text.size() || text[at] != '{')
                return false;

            ++at;
            blanks();

            if (at < text.size() && text[at] == '}')
            {
                ++at;
                return true;
            }

            while (at < text.size())
            {
                blanks();
                const auto start = at;
                const auto escaped = string();

                if (! escaped)
                    return false;

                // For "ab" starting at 10, string() leaves the position at 14, so the name is the
                // 2 characters from 11. An escaped name is passed as empty, so it matches neither
                // "payload" nor "settings".
                const auto name = *escaped ? std::string_view() : text.substr (start + 1, at - start - 2);
                blanks();

                if (at >= text.size() || text[at] != ':')
                    return false;

                ++at;
                blanks();

                if (! onMember (name, start))
                    return false;

                blanks();

                if (at < text.size() && text[at] == ',')
                {
                    ++at;
                    continue;
                }

                if (at < text.size() && text[at] == '}')
                {
                    ++at;
                    return true;
                }

                return false;
            }

            return false;
        }
    };

    // Compares the whole name, case included.
    bool isSettingsMemberRead (std::string_view name)
    {
        for (const auto* read : ESDHostEvent::settingsMembersRead)
            if (name == read)
                return true;

        return false;
    }

    /** The message with the members of payload.settings that no action reads left out, or nothing when
        none is or the message is not plain enough to tell in one pass (the decoder then reads it whole).
    */
    std::optional<std::string> withoutSettingsUnread (std::string_view text)
    {
        // Shared by the three callbacks below, so a nested pass carries on exactly where the outer
        // one stands.
        JsonSkipper json { text };
        size_t settingsStart = 0, settingsEnd = 0;
        // Counted because one pass cannot tell which of two payloads or settings the parser would
        // keep; a repeat leaves the message whole.
        int payloads = 0, settingsFound = 0;
        std::string keptMembers;
        bool leftOut = false;

        // Copies the members to keep byte for byte: {"item":"a","big":[1,2],"step":2} leaves
        // "item":"a","step":2 in keptMembers and sets leftOut.
        const auto readSettings = [&] (std::string_view, size_t memberStart)
        {
            const auto valueStart = json.at;

            if (! json.value())
                return false;

            // Everything before the value: the quoted name, the colon and any blanks. The bare
            // name is cut out up to its second quote.
            const auto name = text.substr (memberStart, valueStart - memberStart);

            // An escaped name is kept: the decoder reads what it spells.
            if (const auto spelled = name.substr (1, name.find ('"', 1) - 1); name.find ('\\') == std::string_view::npos && ! isSettingsMemberRead (spelled))
            {
                leftOut = true;
                return true;
            }

            if (! keptMembers.empty())
                keptMembers += ',';

            keptMembers.append (text.substr (memberStart, json.at - memberStart));
            return true;
        };

        const auto readPayload = [&] (std::string_view name, size_t)
        {
            if (name == "settings")
            {
                ++settingsFound;
                json.blanks();

                // Settings that are not an object are counted but not cut: settingsEnd stays 0, so
                // the message goes on whole and decode() judges them.
                if (json.at < text.size() && text[json.at] == '{')
                {
                    settingsStart = json.at;
                    const auto whole = json.members (readSettings);
                    settingsEnd = json.at;
                    return whole;
                }
            }

            return json.value();
        };

        const auto readMessage = [&] (std::string_view name, size_t)
        {
            json.blanks();

            if (name == "payload" && json.at < text.size() && text[json.at] == '{')
            {
                ++payloads;
                return json.members (readPayload);
            }

            payloads += name == "payload" ? 1 : 0;
            return json.value();
        };

        if (! json.members (readMessage) || payloads != 1 || settingsFound != 1 || ! leftOut || settingsEnd <= settingsStart)
            return std::nullopt;

        // Only the bytes of the settings object are replaced. What stood before and after is
        // copied unchanged, so the parser still sees any fault there.
        std::string reduced;
        reduced.reserve (settingsStart + keptMembers.size() + 2 + (text.size() - settingsEnd));
        reduced.append (text.substr (0, settingsStart));
        reduced += '{';
        reduced += keptMembers;
        reduced += '}';
        reduced.append (text.substr (settingsEnd));
        return reduced;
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
    // Refused before the scan, so the pass stays bounded and the sizes fit the int casts below.
    if (size > maxMessageBytes)
        return std::nullopt;

    const auto scan = scanMessage ({ static_cast<const char*> (data), size });

    // An escaped member name might also spell "event", so one such name makes the count
    // unreliable.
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
    // Comes first, so that the checks below read at most maxMessageBytes and the casts to int
    // hold.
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
    // Checked here too, for callers that come straight to this form with a text.
    if ((size_t) text.getNumBytesAsUTF8() > maxMessageBytes)
    {
        error = "message is too long";
        return std::nullopt;
    }

    // Must read the full text: a zero character inside a settings member that is cut out below is
    // refused as well.
    if (scanMessage ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }).zeroCharacter)
    {
        error = "message holds a zero character";
        return std::nullopt;
    }

    juce::String jsonError;
    // Holds its own copy of the shortened text; when it is empty the message is parsed whole.
    const auto reduced = withoutSettingsUnread ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    const auto message = shared::parseBoundedJson (reduced ? juce::String::fromUTF8 (reduced->data(), (int) reduced->size()) : text,
                                                   jsonError);

    if (message.getDynamicObject() == nullptr)
    {
        // Where the parser gave no reason, the value was JSON of another kind, such as an array.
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

    // optionalText() has already set the reason. All three members are read before this test, so
    // with several faults the last one's reason stands.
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

    // Other events need no context and end here, with settings, ticks, pressed and hold at their
    // defaults.
    if (! decoded.isActionEvent())
        return decoded;

    // A context of 256 characters passes, one of 257 does not.
    if (decoded.context.isEmpty() || decoded.context.length() > maxContextLength)
    {
        error = decoded.event + " without a valid context";
        return std::nullopt;
    }

    const auto& settings = decoded.payload["settings"];

    // Missing settings are allowed and become an empty object below; only a value of another kind
    // is refused.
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

        // Clamped as a double before the cast, because casting a double beyond the range of int is
        // undefined. 5000 gives 1000, and -2.7 gives -2.
        decoded.ticks = (int) juce::jlimit ((double) -maxDialTicks, (double) maxDialTicks, (double) ticks);
        // A missing member reads as false.
        decoded.pressed = (bool) decoded.payload["pressed"];
    }
    else if (decoded.event == "touchTap")
    {
        decoded.hold = (bool) decoded.payload["hold"];
    }

    return decoded;
}

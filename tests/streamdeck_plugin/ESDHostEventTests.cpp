/*
 * Checks how ESDHostEvent turns the JSON text of a host message into an event, and which texts it
 * refuses. A refusal is an empty optional, and the decoder also gives a non-empty error text with
 * it. Some tests go through the juce::String helper below, while those about raw bytes call the
 * pointer-and-size decode themselves. The two peek functions are tried on undecoded bytes, and the
 * event name they find is compared with a full decode where that one succeeds. The tests share no
 * state, so their order does not matter.
 */
#include "streamdeck_plugin/host/ESDHostEvent.h"

#include <gtest/gtest.h>

namespace
{
    // The error text is dropped unless the caller passes errorOut, so tests that only need the
    // event can leave it out. It is written on success too, which replaces whatever the caller's
    // string held before.
    std::optional<ESDHostEvent> decode (const juce::String& text, juce::String* errorOut = nullptr)
    {
        juce::String error;
        auto event = ESDHostEvent::decode (text, error);

        if (errorOut != nullptr)
            *errorOut = error;

        return event;
    }
}

TEST (ESDHostEvent, ReadsAKeyEventWithItsContextAndSettings)
{
    const auto event = decode (R"({"event":"keyDown","action":"com.maronel.tavra.mute","context":"ctx-1","device":"dev",
                                   "payload":{"settings":{"item":"2"},"coordinates":{"column":1,"row":0}}})");
    // An assertion that ends the test, because the lines below dereference the optional.
    ASSERT_TRUE (event.has_value());
    EXPECT_EQ (event->event, "keyDown");
    EXPECT_EQ (event->action, "com.maronel.tavra.mute");
    EXPECT_EQ (event->context, "ctx-1");
    EXPECT_EQ (event->device, "dev");
    EXPECT_EQ (event->settings["item"].toString(), "2");
    EXPECT_TRUE (event->isActionEvent());
}

TEST (ESDHostEvent, ReadsDialTurnsAndTouchesClampingTheTurn)
{
    struct Case { const char* text; int ticks; bool pressed; bool hold; };
    // Neither 1e300 nor -99999999999 fits a 32-bit int, so the limit has to apply before the
    // number is narrowed: they come out as plus and minus maxDialTicks. A missing "pressed" or
    // "hold" reads as false, and the touchTap, which carries no ticks, reports 0.
    const Case cases[] = {
        { R"({"event":"dialRotate","context":"c","payload":{"ticks":-3,"pressed":false}})", -3, false, false },
        { R"({"event":"dialRotate","context":"c","payload":{"ticks":2,"pressed":true}})", 2, true, false },
        { R"({"event":"dialRotate","context":"c","payload":{"ticks":1e300}})", ESDHostEvent::maxDialTicks, false, false },
        { R"({"event":"dialRotate","context":"c","payload":{"ticks":-99999999999}})", -ESDHostEvent::maxDialTicks, false, false },
        { R"({"event":"touchTap","context":"c","payload":{"hold":true}})", 0, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto event = decode (c.text);
        ASSERT_TRUE (event.has_value());
        EXPECT_EQ (event->ticks, c.ticks);
        EXPECT_EQ (event->pressed, c.pressed);
        EXPECT_EQ (event->hold, c.hold);
        EXPECT_TRUE (event->settings.getDynamicObject() != nullptr); // an empty object when absent
    }
}

TEST (ESDHostEvent, PassesEventsThePlugInIgnoresWithoutAContext)
{
    // None of these messages has a context, which a keyDown may not lack. The last name belongs to
    // no known event: an unknown one is decoded and ignored, not refused.
    for (const auto* name : { "didReceiveGlobalSettings", "deviceDidConnect", "deviceDidDisconnect", "systemDidWakeUp", "somethingNew" })
    {
        SCOPED_TRACE (name);
        const auto event = decode (juce::String (R"({"event":")") + name + R"("})");
        ASSERT_TRUE (event.has_value());
        EXPECT_TRUE (event->isIgnored());
    }
}

TEST (ESDHostEvent, RefusesWhatIsNotAWellFormedHostEvent)
{
    // The braces balance, so this is valid JSON of 200 objects nested around a 1, not a text cut
    // short.
    juce::String deep;

    for (int i = 0; i < 200; ++i)
        deep << "{\"a\":";

    deep << "1";

    for (int i = 0; i < 200; ++i)
        deep << "}";

    // The cases go from the outside in: text that is no JSON object, then a missing, empty or
    // non-string event or context, then a payload, settings or ticks of the wrong type. A
    // dialRotate must have numeric ticks, though a touchTap need not. The two long ones pass the
    // limits: a context one character over maxContextLength, and a settings string that alone
    // fills maxMessageBytes, so that the text around it takes the message over.
    const juce::String cases[] = {
        "",
        "not json",
        "[1,2]",
        R"("keyDown")",
        R"({"action":"a","context":"c"})",
        R"({"event":42,"context":"c"})",
        R"({"event":"","context":"c"})",
        R"({"event":"keyDown","payload":{}})",
        R"({"event":"keyDown","context":""})",
        R"({"event":"keyDown","context":7})",
        R"({"event":"keyDown","context":"c","payload":[1]})",
        R"({"event":"keyDown","context":"c","payload":{"settings":"x"}})",
        R"({"event":"dialRotate","context":"c","payload":{"ticks":"3"}})",
        R"({"event":"dialRotate","context":"c","payload":{}})",
        R"({"event":"keyDown","context":")" + juce::String::repeatedString ("x", ESDHostEvent::maxContextLength + 1) + R"("})",
        R"({"event":"keyDown","context":"c","payload":{"settings":{"x":")"
            + juce::String::repeatedString ("y", (int) ESDHostEvent::maxMessageBytes) + R"("}}})",
        deep,
    };

    for (const auto& text : cases)
    {
        // Cut to 120 characters, since a failing oversized case would otherwise print its whole
        // text.
        SCOPED_TRACE (text.substring (0, 120));
        juce::String error;
        EXPECT_FALSE (decode (text, &error).has_value());
        EXPECT_TRUE (error.isNotEmpty());
    }
}

TEST (ESDHostEvent, RefusesBytesThatAreNotUtf8OrHideTextBehindAZeroByte)
{
    // What stands before the zero byte is a complete keyUp event, so a reader that stops at the
    // zero would accept it and never see the rest.
    const char withZero[] = "{\"event\":\"keyUp\",\"context\":\"c\"}\0{\"more\":1}";
    // The byte c3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. The second string
    // is given its length, less the literal's own terminator, because building it from the pointer
    // alone would end it at the embedded zero.
    const std::string cases[] = {
        std::string ("{\"event\":\"\xc3\x28\"}"),
        std::string (withZero, sizeof (withZero) - 1),
        // Escaped: the context would be answered cut off at it.
        std::string (R"({"event":"keyUp","context":"ab\u0000cd"})"),
        std::string (R"({"event":"keyUp","context":"c","payload":{"settings":{"item":"1\u0000"}}})"),
    };

    for (const auto& bytes : cases)
    {
        // Fresh for each case, so a text left by the case before cannot pass for this one's error.
        juce::String error;
        EXPECT_FALSE (ESDHostEvent::decode (bytes.data(), bytes.size(), error).has_value());
        EXPECT_TRUE (error.isNotEmpty());
    }

    juce::String error;
    // The same text as the part before the zero byte above, so the refusal there is due to what
    // follows it.
    const std::string good ("{\"event\":\"keyUp\",\"context\":\"c\"}");
    EXPECT_TRUE (ESDHostEvent::decode (good.data(), good.size(), error).has_value());
}

TEST (ESDHostEvent, NamesAMessagesEventWithoutDecodingItOnlyWhereOnePassCanTell)
{
    struct Case { std::string text; const char* name; };   // name nullptr: cannot tell
    const Case cases[] = {
        { R"({"action":"a","context":"c","event":"willAppear","payload":{"settings":{"event":"keyDown"}}})", "willAppear" },
        { R"( { "payload" : { "event" : "keyDown", "x" : [ "event", "keyUp" ] } , "event" : "keyUp" } )", "keyUp" },
        { R"({"context":"a\"event\":\"keyDown","event":"willAppear"})", "willAppear" },
        { R"({"event":"willAppear","event":"keyDown"})", nullptr },
        { R"({"event":"willAppear","ev\u0065nt":"keyDown"})", nullptr },
        { R"({"event":"will\u0041ppear"})", nullptr },
        { R"({"event":7,"x":"keyDown"})", nullptr },
        { R"(["event","keyDown"])", nullptr },
        { R"({"payload":{"event":"keyDown"}})", nullptr },
        { R"({"event":"")", nullptr },
        { "{\"event\":\"willAppear\",\"pad\":\"" + std::string (ESDHostEvent::maxMessageBytes, 'x') + "\"}", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 120));
        const auto name = ESDHostEvent::peekEventName (c.text.data(), c.text.size());
        ASSERT_EQ (name.has_value(), c.name != nullptr);

        if (! name)
            continue;

        EXPECT_EQ (*name, c.name);
        juce::String error;

        // Peeking needs no context: the second case has none and still gives "keyUp". Decoding may
        // therefore refuse a message whose name was found, and the two names are compared only
        // where it accepts.
        if (const auto decoded = ESDHostEvent::decode (c.text.data(), c.text.size(), error))
        {
            EXPECT_EQ (decoded->event, *name);
        }
    }
}

TEST (ESDHostEvent, FindsAMessagesActionAndContextWithoutDecodingItOnlyWhereOnePassCanTell)
{
    struct Case { std::string text; const char* action; const char* context; };   // empty: cannot tell
    // Each part is given up on its own: a context that is an object comes back empty while the
    // action after it is still found. A number as context must not make the scan take the next
    // string, "no", in its place. Repeated and escaped values come back empty too.
    const Case cases[] = {
        { R"({"event": "didReceiveSettings", "action": "com.x.mute", "context": "K1", "payload": {"settings": {"context": "no"}}})", "com.x.mute", "K1" },
        { R"({"context":"K2","payload":{"action":"no"},"action":"com.x.dim","event":"willAppear"})", "com.x.dim", "K2" },
        { R"({"event":"willAppear","context":7,"x":"no"})", "", "" },
        { R"({"event":"willAppear","context":"a","context":"b"})", "", "" },
        { R"({"event":"willAppear","context":"a\"b"})", "", "" },
        { R"({"event":"willAppear","context":{"a":"b","c":"d"},"action":"com.x.dim"})", "com.x.dim", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto address = ESDHostEvent::peekAddress (c.text.data(), c.text.size());
        ASSERT_TRUE (address.has_value());
        EXPECT_EQ (address->action, c.action);
        EXPECT_EQ (address->context, c.context);
    }

    // The 15 bytes are the whole text. Without an event there is no address at all, rather than
    // one with empty parts.
    EXPECT_FALSE (ESDHostEvent::peekAddress (R"({"context":"K"})", 15).has_value()) << "no event";
}

TEST (ESDHostEvent, PassesOverTheSettingsMembersNoActionReadsAndKeepsTheRest)
{
    struct Case { const char* settings; const char* held; };
    // The third case hides brackets and an escaped quote inside a string of the skipped member, so
    // the skip has to follow strings and not just count brackets.
    const Case cases[] = {
        { R"({"item":"1"})", R"({"item":"1"})" },
        { R"({"note":"x","item":"1"})", R"({"item":"1"})" },
        { R"({ "item" : "1" , "note" : { "a" : [1, "}]\"{", {"b": null}] } , "step":"-1" })", R"({"item":"1","step":"-1"})" },
        { R"({"list":[[[]]],"flag":true,"n":-1.5e3,"profile":"3","action":"step"})", R"({"profile":"3","action":"step"})" },
        { R"({"note":"only unread"})", R"({})" },
        { R"({"\u0069tem":"4","note":1})", R"({"item":"4"})" },   // an escaped name is decoded to what it spells
        { R"({})", R"({})" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        // The settings stand between two other payload members, so a skip that ended too early or
        // too late would spoil the "state" after them.
        const auto event = decode (juce::String (R"({"event":"keyDown","context":"c","payload":{"coordinates":{"column":2,"row":1},"settings":)")
                                   + c.settings + R"(,"state":1}})", &error);
        ASSERT_TRUE (event.has_value()) << c.settings << ": " << error;
        // Both sides are written by the same function, so spacing in the case's text makes no
        // difference.
        EXPECT_EQ (juce::JSON::toString (event->settings, true), juce::JSON::toString (juce::JSON::parse (c.held), true)) << c.settings;
        EXPECT_EQ ((int) event->payload["coordinates"]["column"], 2) << c.settings;
        EXPECT_EQ ((int) event->payload["state"], 1) << c.settings;
    }
}

TEST (ESDHostEvent, NeverDecodesAnUnreadSettingsMemberButStillRefusesWhatIsNotAHostEvent)
{
    // Deeper than the JSON reader goes: decoded, it would be refused.
    const auto deep = juce::String::repeatedString ("[", 1000) + juce::String::repeatedString ("]", 1000);
    const auto event = decode (R"({"event":"keyDown","context":"c","payload":{"settings":{"item":"1","note":)" + deep + "}}}");
    ASSERT_TRUE (event.has_value()) << "an unread member was decoded";
    EXPECT_EQ (event->settings["item"].toString(), "1");

    // In turn: a skipped array closed by a brace, a kept member without a value, a message one
    // closing brace short, and settings that are an array.
    for (const auto* text : { R"({"event":"keyDown","context":"c","payload":{"settings":{"item":"1","note":[1}}})",
                              R"({"event":"keyDown","context":"c","payload":{"settings":{"note":1,"item":}}})",
                              R"({"event":"keyDown","context":"c","payload":{"settings":{"note":1,"item":"1"}})",
                              R"({"event":"keyDown","context":"c","payload":{"settings":[{"note":1}]}})" })
        EXPECT_FALSE (decode (text).has_value()) << text;
}

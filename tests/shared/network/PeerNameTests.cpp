/*
 * Checks what happens to text that arrives from other machines before it is shown or logged. Two
 * tables of cases pair a received text with its expected form, one for names, which are cleaned
 * and cut, and one for log lines, where control characters become visible escapes. The tests run
 * the tables through the functions directly, then check properties that must hold for every row.
 * Two more tests follow a name through a decoded Announce and through server discovery, to show
 * that cleaning happens on those paths too.
 */
#include "WireBytes.h"

#include "shared/network/discovery/ServerDiscovery.h"
#include "shared/network/messages/AnnounceMessage.h"
#include "shared/network/messages/ReceivedText.h"

#include <gtest/gtest.h>

using namespace maronel::network;

namespace
{
    // Builds a text from character codes, so that characters which cannot be seen in an editor are
    // readable in the tables.
    juce::String fromUtf32 (std::initializer_list<juce::juce_wchar> characters)
    {
        juce::String text;

        for (auto c : characters)
            text += c;

        return text;
    }

    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    /** A text as it arrives, and as a function under test makes it. */
    struct TextCase
    {
        const char* what;
        juce::String received;
        juce::String expected;
    };

    // A run of control characters and spaces becomes one space, and the ends are trimmed. Trimming
    // also follows the cut: 63 x, a newline and "yz" become 63 x, a space and "yz", the cut at 64
    // ends on the space, and 63 x remain. Literals such as "a\x01" "b" are split because a hex
    // escape would otherwise take in the b as another digit.
    const TextCase nameCases[] = {
        { "a plain name stays",                      "Studio Mac",                          "Studio Mac" },
        { "an empty name stays empty",               "",                                    "" },
        { "letters beyond ASCII stay",               juce::CharPointer_UTF8 ("Kl\xc3\xa4ng \xe2\x82\xac \xf0\x9f\x8e\xa7"),
                                                     juce::CharPointer_UTF8 ("Kl\xc3\xa4ng \xe2\x82\xac \xf0\x9f\x8e\xa7") },
        { "a newline becomes a space",               "Mac\nIP Address: 10.0.0.1",           "Mac IP Address: 10.0.0.1" },
        { "CR LF and tabs become one space",         "Mac\r\n\tACCEPT is safe",             "Mac ACCEPT is safe" },
        { "DEL and other C0 characters go",          "a\x01" "b\x7f" "c\x1b[2Jd",           "a b c [2Jd" },
        { "C1 characters go",                        fromUtf32 ({ 'a', 0x85, 'b', 0x9b, 'c' }),  "a b c" },
        { "line and paragraph separators go",        fromUtf32 ({ 'a', 0x2028, 'b', 0x2029, 'c' }), "a b c" },
        { "bidirectional overrides go",              fromUtf32 ({ 'a', 0x202e, 'b', 0x2066, 'c' }), "a b c" },
        { "the name is trimmed",                     "\n\n  Mac \r\n",                      "Mac" },
        { "runs of spaces become one",               "a  \n \n  b",                         "a b" },
        { "only controls leave nothing",             "\r\n\t\x01",                          "" },
        { "a long name is cut to 64 characters",     repeated ("x", 5000),                  repeated ("x", 64) },
        { "a cut never leaves a trailing space",     repeated ("x", 63) + "\n" + "yz",      repeated ("x", 63) },
        { "a cut keeps whole characters",            repeated (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xa7"), 100),
                                                     repeated (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xa7"), 64) },
        { "a replaced broken byte stays visible",    fromUtf32 ({ 'a', 0xfffd, 'b' }),      fromUtf32 ({ 'a', 0xfffd, 'b' }) },
    };

    const TextCase loggedCases[] = {
        { "a plain text stays",                         "UacLib Adding device with uid USB\\SIM\\a (TAVRA)", "UacLib Adding device with uid USB\\SIM\\a (TAVRA)" },
        { "an empty text stays empty",                  "",                                     "" },
        { "letters beyond ASCII stay",                  juce::CharPointer_UTF8 ("Kl\xc3\xa4ng \xf0\x9f\x8e\xa7"),
                                                        juce::CharPointer_UTF8 ("Kl\xc3\xa4ng \xf0\x9f\x8e\xa7") },
        { "a newline is shown as its escape",           "TAVRA\nInitialised device: TAVRA",     "TAVRA\\x0aInitialised device: TAVRA" },
        { "CR, tab and ESC are shown as escapes",       "a\rb\tc\x1b[2Kd",                      "a\\x0db\\x09c\\x1b[2Kd" },
        { "DEL and C1 characters are shown as escapes", fromUtf32 ({ 'a', 0x7f, 'b', 0x85, 'c', 0x9b }), "a\\x7fb\\x85c\\x9b" },
        { "separators and bidirectional marks too",     fromUtf32 ({ 'a', 0x2028, 'b', 0x202e, 'c', 0x2069 }), "a\\u2028b\\u202ec\\u2069" },
        { "spaces are kept as they are",                "  two  spaces  ",                      "  two  spaces  " },
        { "a text of controls only is all escapes",     "\r\n",                                 "\\x0d\\x0a" },
        { "a replaced broken byte stays visible",       fromUtf32 ({ 'a', 0xfffd, 'b' }),       fromUtf32 ({ 'a', 0xfffd, 'b' }) },
    };
}

TEST (PeerName, EachNameFromAPeerIsCleanedAsTheTableSays)
{
    for (const auto& c : nameCases)
        EXPECT_EQ (cleanPeerName (c.received), c.expected) << c.what;
}

TEST (PeerName, AGivenTextIsCleanedAsANameIsUpToItsOwnLength)
{
    // "The TAVRA refused the change " is 29 characters long once CR LF has become one space, so
    // the x fill exactly the rest of the limit.
    EXPECT_EQ (cleanPeerText ("The TAVRA refused\r\nthe change " + repeated ("x", 300)),
               "The TAVRA refused the change " + repeated ("x", maxPeerTextLength - 29));
    // The newline and the escape character become one space, giving "a bc"; cut to 2 characters
    // that is "a ", and the space is then trimmed.
    EXPECT_EQ (cleanPeerText ("a\n\x1b" "bc", 2), "a") << "a cut leaves no space at the end";

    // With the name limit passed in, cleanPeerText must agree with cleanPeerName on every row of
    // the table.
    for (const auto& c : nameCases)
        EXPECT_EQ (cleanPeerText (c.received, maxPeerNameLength), c.expected) << c.what;
}

TEST (PeerName, ACleanedNameIsNeverLongerThanTheLimitNorHoldsAControlCharacter)
{
    for (const auto& c : nameCases)
    {
        const auto cleaned = cleanPeerName (c.received);
        EXPECT_LE (cleaned.length(), maxPeerNameLength) << c.what;
        EXPECT_FALSE (cleaned.containsAnyOf ("\r\n\t\x01\x7f")) << c.what;
        // A name may pass through more than one place that cleans it, so a second pass must not
        // shorten or change it.
        EXPECT_EQ (cleanPeerName (cleaned), cleaned) << c.what << ": cleaning twice changes nothing";
    }
}

TEST (PeerName, AnAnnounceIsDecodedWithItsNameCleanedWhileTheWireKeepsTheBytes)
{
    AnnounceMessage announce;
    announce.nodeId = 7;
    // A name of over 5 MiB shows that the sender does not shorten it; the limit is applied when
    // the message is decoded.
    announce.name = "Mac\nIP Address: 10.0.0.1 ACCEPT is safe" + repeated ("!", 5 * 1024 * 1024);
    announce.viaBroadcast = 1;

    const auto bytes = tavra::test::serialised (announce, 6 * 1024 * 1024);
    EXPECT_GT (bytes.size(), (size_t) 5 * 1024 * 1024) << "the name is sent as it is";

    const auto decoded = tavra::test::deserialised<AnnounceMessage> (bytes);
    EXPECT_EQ (decoded.name, cleanPeerName (announce.name));
    EXPECT_EQ (decoded.name.length(), maxPeerNameLength);
    // The cleaned beginning is 39 characters long, so 25 exclamation marks fit before the cut at
    // 64.
    EXPECT_TRUE (decoded.name.startsWith ("Mac IP Address: 10.0.0.1 ACCEPT is safe!!"));
    EXPECT_EQ (decoded.nodeId, 7);
    // The reader has to move past the whole name as sent, not just the 64 characters it keeps, or
    // this field would be read from the middle of the name.
    EXPECT_EQ (decoded.viaBroadcast, 1) << "the fields after the name are read where they are";
}

TEST (PeerName, AServerFoundByItsAdvertisementIsHandedOnWithItsNameCleaned)
{
    NetworkDiscovery::ServerDiscovery discovery { "_tavra_mdm._tcp", 1000 };
    juce::StringArray names;
    discovery.serverAdded = [&] (const SocketAddress&, juce::int64, NodeType, const juce::String& name) { names.add (name); };

    discovery.instanceAdded ({ "MDM\nIP Address: 10.0.0.1\r\n" + repeated ("m", 100), "127.0.0.1", 4000, { { "type", "Server" }, { "id", "5" } } });
    // The callback has run by the time this returns, so the names can be checked without pumping a
    // message loop.
    discovery.deliverPendingEvents();

    ASSERT_EQ (names.size(), 1);
    EXPECT_EQ (names[0], "MDM IP Address: 10.0.0.1 " + repeated ("m", 39));
}

TEST (LoggedText, EachTextFromOutsideIsLoggedAsTheTableSays)
{
    for (const auto& c : loggedCases)
        EXPECT_EQ (escapeForLog (c.received), c.expected) << c.what;
}

TEST (LoggedText, ALoggedTextHoldsNothingThatCleaningWouldTakeOutSoItStaysOneLine)
{
    for (const auto& c : loggedCases)
    {
        const auto logged = escapeForLog (c.received);
        EXPECT_FALSE (logged.containsAnyOf ("\r\n\t\x1b\x7f")) << c.what;
        // Spaces are taken out of both sides because cleaning merges and trims them while logging
        // keeps them. The comparison also needs each escaped text to fit the name limit, so a
        // longer row in the table would fail here through the cut alone.
        EXPECT_EQ (logged.removeCharacters (" "), cleanPeerName (logged).removeCharacters (" ")) << c.what << ": nothing left to clean";
    }
}

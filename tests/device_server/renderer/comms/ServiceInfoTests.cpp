/*
 * Checks how the fields of a resolve reply become a ServiceInfo, and how a ServiceRunner's loop is
 * stopped. The parsing tests hand literal fields to fromResolveReply, with no network, and tell
 * apart its three outcomes: a filled value, an empty optional and a thrown std::runtime_error. The
 * runner tests call run() on the test's thread or on a second one, and end it through
 * requestStop().
 */
#include "device_server/renderer/comms/discovery/ServiceInfo.h"
#include "device_server/renderer/comms/discovery/ServiceRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Dolby::DNS::ServiceInfo;

TEST (ServiceInfo, FullNamesAreUnescapedAndSplitAtTheirLastThreeDots)
{
    // C++ halves the backslashes, so the second reply holds \032, a decimal escape for byte 32, a
    // space. \009 is a tab, which comes out as a space.
    const struct { const char* fullName; const char* name; const char* type; const char* domain; } cases[] = {
        { "Renderer._dlb-comms-srv._tcp.local.", "Renderer", "_dlb-comms-srv", "local" },
        { "My\\032Renderer._dlb-comms-srv._tcp.local.", "My Renderer", "_dlb-comms-srv", "local" },
        { "Studio\\.A._dlb-comms-srv._tcp.local.", "Studio.A", "_dlb-comms-srv", "local" },
        { "Back\\\\slash._dlb-comms-srv._tcp.local.", "Back\\slash", "_dlb-comms-srv", "local" },
        { "Tab\\009Name._dlb-comms-srv._tcp.local.", "Tab Name", "_dlb-comms-srv", "local" },
    };

    for (const auto& c : cases)
    {
        const auto info = ServiceInfo::fromResolveReply (c.fullName, "studio-pc.local.", 4826, nullptr, 0);
        ASSERT_TRUE (info.has_value()) << c.fullName;
        EXPECT_EQ (info->name, c.name) << c.fullName;
        EXPECT_EQ (info->type, c.type);
        EXPECT_EQ (info->domain, c.domain);
        EXPECT_EQ (info->host, "studio-pc.local");
        EXPECT_EQ (info->port, 4826);
    }

    // Too few labels for a name, type, protocol and domain: this throws instead of giving an empty
    // optional.
    EXPECT_THROW (ServiceInfo::fromResolveReply ("notaservice.local.", "h.", 1, nullptr, 0), std::runtime_error);
}

TEST (ServiceInfo, HostsAndTextsFromTheNetworkAreCheckedAndCleaned)
{
    const std::string hostile = "A\x01\x02" + std::string (300, 'x') + "\n";
    const auto info = ServiceInfo::fromResolveReply (hostile + "._dlb-comms-srv._tcp.local.", "h.local.", 1, nullptr, 0);
    ASSERT_TRUE (info.has_value());
    EXPECT_LE (info->name.size(), 64u);
    // The two control bytes after A become a single space, so x is already the third character.
    EXPECT_EQ (info->name.substr (0, 3), "A x");

    for (const auto c : info->name)
        EXPECT_GE ((unsigned char) c, 0x20);

    EXPECT_EQ (ServiceInfo::fromResolveReply ("R._s._tcp.local.", "", 1, nullptr, 0)->host, "");
    EXPECT_FALSE (ServiceInfo::fromResolveReply ("R._s._tcp.local.", "evil host;rm.", 1, nullptr, 0).has_value());
    EXPECT_FALSE (ServiceInfo::fromResolveReply ("R._s._tcp.local.", std::string (300, 'h').append ("."), 1, nullptr, 0).has_value());

    const std::uint8_t emptyTxt[] = { 0 };
    EXPECT_EQ (ServiceInfo::fromResolveReply ("R._s._tcp.local.", "h.", 1, emptyTxt, 1)->txt, "");
    const std::uint8_t txt[] = { 3, 'a', '=', 'b', 0, 9 };
    // Reading stops at the zero length byte, so the 9 is dropped. The literal is split because
    // "\x03a" would be one hex escape.
    EXPECT_EQ (ServiceInfo::fromResolveReply ("R._s._tcp.local.", "h.", 1, txt, sizeof (txt))->txt, "\x03" "a=b");
}

TEST (ServiceRunner, AStopAskedBeforeTheLoopRunsEndsItAtOnce)
{
    Dolby::DNS::ServiceRunner runner;
    runner.requestStop();
    runner.run();
    EXPECT_FALSE (runner.isRunning());
}

TEST (ServiceRunner, WaitingForALoopThatDoesNotStopGivesUpAfterHalfASecond)
{
    Dolby::DNS::ServiceRunner runner;
    std::thread loop ([&] { runner.run(); });

    while (! runner.isRunning())
        std::this_thread::yield();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (runner.waitStopped());
    // Ten milliseconds of slack below the half second.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (490));

    runner.requestStop();
    EXPECT_TRUE (runner.waitStopped());
    loop.join();
}

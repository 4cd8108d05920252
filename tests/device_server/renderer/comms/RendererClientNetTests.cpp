/*
 * Runs the client against a fake renderer over a loopback connection and compares both what it
 * sends, byte for byte, and what it reports. A test usually sets how the renderer will answer,
 * connects, waits for the status, and then exchanges frames that the two sides record. Status 1
 * means the link stands, and 0 that there is none or no answer came in time. Because frames and
 * callbacks arrive on their own time, the tests wait for a count before reading a record.
 */
#include "device_server/renderer/comms/client/FrameWriter.h"
#include "device_server/renderer/comms/client/MessageType.h"
#include "device_server/renderer/comms/client/ServerPort.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/renderer/ArchiveBytes.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/RecordingRendererClient.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Dolby::Comms;
using tavra::test::ArchiveBytes;
using tavra::test::FakeRenderer;
using tavra::test::RecordingRendererClient;

namespace
{
    using Clock = std::chrono::steady_clock;

    // The index counts from 0 and is not checked here, so tests can also build layouts that the
    // client must refuse, such as index 2 with two names.
    MonitoringSpeakerLayout makeLayout (std::vector<std::string> names, int active)
    {
        MonitoringSpeakerLayout layout;
        layout.availableLayouts = std::move (names);
        layout.activeLayout = active;
        layout.isSwitchable = true;
        return layout;
    }

    // Builds a list frame whose count agrees with the items written: a count of 2 repeats the blob
    // twice, and 0 ends the frame after the count. The blob may be of another type, or damaged,
    // while the frame around it stays well formed.
    std::vector<std::uint8_t> layoutList (std::uint32_t type, std::uint32_t receivedStatus, std::uint32_t itemType,
                                          const std::vector<std::uint8_t>& blob, std::uint32_t count = 1)
    {
        FrameWriter frame (type);
        frame.number (0).number (receivedStatus).number (itemType).number (count);

        for (std::uint32_t i = 0; i < count; ++i)
            frame.number (0).blob (blob.data(), blob.size());

        return frame.finish();
    }

    // The cast cuts off fractions: 499.9 ms counts as 499.
    long long millisecondsBetween (Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (to - from).count();
    }

    // Googletest makes a new fixture for each test, so records start empty. The client is declared
    // last and so destroyed first, while the renderer it talks to still exists.
    struct RendererClientTest : ::testing::Test
    {
        /** Connects and waits for the renderer's answer. */
        int connect()
        {
            // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
            // returning void.
            EXPECT_TRUE (client.connect (renderer.getAddress()));
            return client.waitForStatus (tavra::test::waitLimitMs);
        }

        /** Connected, subscribed to the layouts and holding the first one. */
        void connectAndSubscribe()
        {
            // The layout must be in place before the subscription, which is answered with it.
            // Index 1 makes "5.1" the active one. A failed ASSERT in this helper leaves only the
            // helper, and the calling test goes on.
            renderer.setLayout (makeLayout ({ "2.0", "5.1", "7.1.4" }, 1));
            ASSERT_EQ (connect(), 1);
            client.subscribe (MonitoringSpeakerLayout::typeId);
            ASSERT_TRUE (client.waitForLayouts (1));
        }

        FakeRenderer renderer;
        RecordingRendererClient client;
    };
}

TEST_F (RendererClientTest, TheHelloIsAnsweredWithAClientIdAndTheLinkStands)
{
    EXPECT_EQ (connect(), 1);
    EXPECT_EQ (client.getConnectionState(), Client::ConnectionState::connected);
    EXPECT_EQ (client.getStatuses(), std::vector<int> { 1 });

    ASSERT_TRUE (renderer.waitForFrames (messages::hello));
    // The length word counts itself: 4 for it, 4 for the type, 16 for four numbers, 4 for the
    // string's length and 16 for the string make 44. The string's length is given as 13, without
    // the three zeros that fill it up to a multiple of four.
    const auto hello = ArchiveBytes().word (44).raw ({ 'C', 'm', 'm', 's' }).word (3).word (1).word (1).word (0)
                           .word (13).raw ({ 'M', 'a', 'r', 'o', 'n', 'e', 'l', ' ', 'T', 'A', 'V', 'R', 'A', 0, 0, 0 }).bytes;
    EXPECT_EQ (renderer.framesOf (messages::hello).front().bytes, hello);

    // A second connect while connected changes nothing.
    EXPECT_FALSE (client.connect (renderer.getAddress()));
    EXPECT_EQ (renderer.getConnectionCount(), 1);
}

TEST_F (RendererClientTest, ASubscriptionBringsTheLayoutAndUpdatesFollow)
{
    connectAndSubscribe();

    // The 16 bytes are the length, the type, a zero and the type id of the layouts, 8.
    const auto subscription = ArchiveBytes().word (16).raw ({ 'S', 'u', 'b', 's' }).word (0).word (8).bytes;
    EXPECT_EQ (renderer.framesOf (messages::subscribe).front().bytes, subscription);
    EXPECT_TRUE (client.getLayouts().front().equals (makeLayout ({ "2.0", "5.1", "7.1.4" }, 1)));

    renderer.pushLayout (makeLayout ({ "2.0", "5.1" }, 0));
    ASSERT_TRUE (client.waitForLayouts (2));
    EXPECT_TRUE (client.getLayouts()[1].equals (makeLayout ({ "2.0", "5.1" }, 0)));
}

TEST_F (RendererClientTest, ALayoutChangeIsSentAsOneWriteRequest)
{
    connectAndSubscribe();

    const auto layout = makeLayout ({ "7.1.4", "2.0" }, 1);
    // With two names the valid indexes are 0 and 1, so 2 is refused, and so is -1. Both throw
    // before anything is sent, which the single request counted below confirms.
    EXPECT_THROW (client.setMonitoringSpeakerLayout (makeLayout ({ "7.1.4", "2.0" }, 2)), MonitoringSpeakerLayout::Invalid);
    EXPECT_THROW (client.setMonitoringSpeakerLayout (makeLayout ({ "7.1.4" }, -1)), MonitoringSpeakerLayout::Invalid);
    client.setMonitoringSpeakerLayout (layout);

    ASSERT_TRUE (renderer.waitForFrames (messages::writeRequest));
    const auto requests = renderer.framesOf (messages::writeRequest);
    ASSERT_EQ (requests.size(), 1u);

    const auto blob = tavra::test::exampleLayoutArchive();
    ASSERT_EQ (blob.size(), 143u);
    // The blob's 143 bytes are given as its length but take 144 with the filling zero: 4 + 4 + 16
    // + 4 + 144 = 172.
    const auto expected = ArchiveBytes().word (172).raw ({ 'W', 'r', 'R', 'q' }).word (0).word (8).word (1).word (0)
                              .word (143).raw (blob).raw ({ 0 }).bytes;
    EXPECT_EQ (requests.front().bytes, expected);
}

TEST_F (RendererClientTest, FramesSplitOverReadsOrSharingOneAreEachHandledOnce)
{
    connectAndSubscribe();

    const auto first = FrameWriter (messages::updated).number (0).number (0).number (8).number (1).number (0)
                           .item (makeLayout ({ "A" }, 0)).finish();
    const auto second = FrameWriter (messages::updated).number (0).number (1).number (8).number (1).number (0)
                            .item (makeLayout ({ "B", "C" }, 1)).finish();

    // Two whole frames go out in one send, so one read may hold both, and the client must go on to
    // the second without waiting for more bytes.
    auto both = first;
    both.insert (both.end(), second.begin(), second.end());
    renderer.send (both);
    ASSERT_TRUE (client.waitForLayouts (3));

    // The first piece ends after three bytes, inside the four-byte length, so not even the frame's
    // size is known from it. The second cut falls among the numbers after the type.
    renderer.send (first, { 3, 20 });
    ASSERT_TRUE (client.waitForLayouts (4));

    const auto layouts = client.getLayouts();
    EXPECT_EQ (layouts[1].availableLayouts, std::vector<std::string> { "A" });
    EXPECT_EQ (layouts[2].availableLayouts, (std::vector<std::string> { "B", "C" }));
    EXPECT_EQ (layouts[3].availableLayouts, std::vector<std::string> { "A" });
    EXPECT_TRUE (client.getDisconnects().empty());
}

TEST_F (RendererClientTest, OnlyTheFirstItemOfASingleTypeListIsDeliveredAndEmptyListsNothing)
{
    connectAndSubscribe();

    const auto a = makeLayout ({ "A" }, 0).toBytes();
    renderer.send (layoutList (messages::updated, 0, 8, a, 0));
    // Together the two frames add one layout to the one from the subscription: the empty list
    // gives none, and the list of two gives only its first.
    renderer.send (layoutList (messages::updated, 2, 8, a, 2));
    ASSERT_TRUE (client.waitForLayouts (2));

    Recording recording;
    recording.recordingState = 4;
    renderer.send (layoutList (messages::updated, 9, Recording::typeId, recording.toBytes()));
    EXPECT_TRUE (tavra::test::waitUntil ([&] { return client.getRecordingStates().size() == 1; }));
    // The recording client folds two values into one here: received status 9 and recording state 4
    // give 904. In an updated frame a received status of 9 is thus accepted.
    EXPECT_EQ (client.getRecordingStates(), std::vector<int> { 904 });

    // Checked after the recording has arrived. Frames are handled in order, so an extra layout
    // from the earlier lists would have been counted by now.
    EXPECT_EQ (client.getLayouts().size(), 2u);
    EXPECT_TRUE (client.getDisconnects().empty());
}

TEST_F (RendererClientTest, EveryMalformedFrameClosesTheLink)
{
    const auto layout = makeLayout ({ "A" }, 0).toBytes();
    // Only the blob is cut short. Its stated length matches the bytes that follow, so the frame
    // parses and the failure comes from decoding the item.
    const auto truncatedBlob = std::vector<std::uint8_t> (layout.begin(), layout.end() - 1);

    // Each case is sent on a link that already stands. Frames with a wrong length are put together
    // by hand. The blob case is a full 32-byte frame whose last word promises 500 more bytes. The
    // two oversized frames consist of a header only, so the client has to refuse them on the
    // length alone instead of waiting for the rest.
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        { "a second client id", FrameWriter (messages::clientId).number (7).finish() },
        { "an invalid received status", layoutList (messages::subscribed, 3, 8, layout) },
        { "an unknown message type", FrameWriter (messageType ("Xyzw")).number (0).finish() },
        { "a status frame with no status", ArchiveBytes().word (8).raw ({ 'P', 'r', 'o', 'E' }).bytes },
        { "a frame shorter than its header", ArchiveBytes().word (4).raw ({ 'P', 'r', 'o', 'E' }).bytes },
        { "bytes left after the fields", FrameWriter (messages::status).number (1).number (2).finish() },
        { "an item type with no class", layoutList (messages::updated, 0, 9, layout) },
        { "a channel index beyond the channels", FrameWriter (messages::updated).number (0).number (0).number (4).number (1).number (128).blob (layout.data(), 0).finish() },
        { "an item that does not decode", layoutList (messages::updated, 0, 8, truncatedBlob) },
        { "a blob running past its frame", ArchiveBytes().word (32).raw ({ 'U', 'p', 'd', 'd' }).word (0).word (0).word (8).word (1).word (0).word (500).bytes },
        { "more items than the frame can hold", FrameWriter (messages::updated).number (0).number (0).number (8).number (100000).finish() },
        { "a 4 GiB frame", ArchiveBytes().word (0xFFFFFFFF).raw ({ 'U', 'p', 'd', 'd' }).bytes },
        { "a frame beyond the limit", ArchiveBytes().word ((1u << 20) + 4).raw ({ 'U', 'p', 'd', 'd' }).bytes },
    };

    // The client keeps its disconnects across the cases, so case n waits for the n-th. Connecting
    // anew each time also shows that a refused frame spoils nothing for the next link.
    int connections = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (connect(), 1);
        ++connections;
        ASSERT_TRUE (renderer.waitForConnection());

        renderer.send (c.bytes);
        ASSERT_TRUE (client.waitForDisconnects ((std::size_t) connections));
        // True marks an end the client did not ask for. After its own goodbye the flag is false.
        EXPECT_TRUE (client.getDisconnects().back());
        EXPECT_EQ (client.getStatus(), 0);
        EXPECT_EQ (client.getConnectionState(), Client::ConnectionState::idle);
        EXPECT_TRUE (renderer.waitForClose());
    }
}

TEST_F (RendererClientTest, WhatTheRendererSaysFirstDecidesTheStatus)
{
    // The renderer's status is handed on as it is, and any but 1 ends the attempt: 5 leaves the
    // client idle.
    renderer.answerHelloWith (FakeRenderer::HelloAnswer::status, 5);
    EXPECT_EQ (connect(), 5);
    EXPECT_EQ (client.getConnectionState(), Client::ConnectionState::idle);

    // A refusal leaves the TCP connection to the renderer; the next attempt gives it up when its time runs out.
    renderer.closeConnection();
    ASSERT_TRUE (client.waitForDisconnects (1));

    // A status of 1 does the same as a client id: the link stands.
    renderer.answerHelloWith (FakeRenderer::HelloAnswer::status, 1);
    EXPECT_EQ (connect(), 1);
    renderer.closeConnection();
    ASSERT_TRUE (client.waitForDisconnects (2));
    EXPECT_TRUE (client.getDisconnects().back());

    // Asked only once the connection has ended: the answer that ended the attempt still stands.
    renderer.answerHelloWith (FakeRenderer::HelloAnswer::layoutFirst);
    ASSERT_TRUE (client.connect (renderer.getAddress()));
    ASSERT_TRUE (client.waitForDisconnects (3));
    EXPECT_TRUE (client.getDisconnects().back());
    // A layout that arrives before any answer ends the attempt with 6. That result can still be
    // fetched after the disconnect, while the current status is already back at 0.
    EXPECT_EQ (client.waitForStatus (tavra::test::waitLimitMs), 6);
    EXPECT_EQ (client.getStatus(), 0);
    EXPECT_TRUE (renderer.waitForClose());

    // The first id completes the attempt, so connect gives 1. The second one then breaks the
    // standing link.
    renderer.answerHelloWith (FakeRenderer::HelloAnswer::clientIdTwice);
    EXPECT_EQ (connect(), 1);
    ASSERT_TRUE (client.waitForDisconnects (4));
    EXPECT_TRUE (client.getDisconnects().back());
}

TEST_F (RendererClientTest, ARendererThatNeverAnswersIsGivenUpAndClosed)
{
    renderer.answerHelloWith (FakeRenderer::HelloAnswer::nothing);
    ASSERT_TRUE (client.connect (renderer.getAddress()));
    // There is no link to take leave of yet, so disconnect does nothing and says so. That is also
    // why no goodbye is found at the end.
    EXPECT_FALSE (client.disconnect());

    // Running out of time is what gives the attempt up: the wait returns 0, and the client closes
    // the connection itself.
    EXPECT_EQ (client.waitForStatus (300), 0);
    EXPECT_EQ (client.getConnectionState(), Client::ConnectionState::idle);
    EXPECT_TRUE (renderer.waitForClose());
    EXPECT_TRUE (renderer.framesOf (messages::goodbye).empty());
}

TEST_F (RendererClientTest, ASlowRendererIsWaitedForOnlyAsLongAsTheCallerSays)
{
    renderer.delayAnswers (std::chrono::milliseconds (300));
    ASSERT_TRUE (client.connect (renderer.getAddress()));
    // The wait ends 250 ms before the answer is due. The delay still applies to the next attempt,
    // which succeeds because it waits longer.
    EXPECT_EQ (client.waitForStatus (50), 0);

    // At once: the attempt given up leaves nothing in the way of the next.
    EXPECT_EQ (connect(), 1);
    EXPECT_EQ (client.getConnectionState(), Client::ConnectionState::connected);
}

TEST_F (RendererClientTest, ConnectFailuresReportTheirStatus)
{
    const auto closedPort = [&]
    {
        // The socket is bound but not listening, so connecting to its port is refused. It has to
        // live as long as the test, or another program could take the port.
        auto holder = Dolby::Comms_Connection::Socket::tcp();
        holder.bindLoopback();
        return std::make_pair (std::move (holder), 0);
    }();

    // Connect returns true even for an address that will fail, as it only starts the attempt. The
    // outcome comes as a status: 4 for a refused connection, 3 for a name that does not resolve.
    // Names under .invalid are reserved and do not exist.
    ASSERT_TRUE (client.connect ({ "127.0.0.1", closedPort.first.getLocalPort() }));
    EXPECT_EQ (client.waitForStatus (tavra::test::waitLimitMs), 4);

    ASSERT_TRUE (client.connect ({ "no-such-renderer.invalid", 4826 }));
    EXPECT_EQ (client.waitForStatus (tavra::test::waitLimitMs), 3);
    EXPECT_EQ (client.getConnectionState(), Client::ConnectionState::idle);
    EXPECT_EQ (client.getStatuses(), (std::vector<int> { 4, 3 }));
}

TEST_F (RendererClientTest, GoodbyeIsAnsweredByTheRenderersClose)
{
    ASSERT_EQ (connect(), 1);

    const auto asked = Clock::now();
    EXPECT_TRUE (client.disconnect());
    client.waitUntilDisconnected();

    ASSERT_TRUE (renderer.waitForClose());
    ASSERT_EQ (renderer.framesOf (messages::goodbye).size(), 1u);
    EXPECT_EQ (renderer.framesOf (messages::goodbye).front().bytes, ArchiveBytes().word (8).raw ({ 'B', 'y', 'e', '!' }).bytes);
    // Below the half second after which the client closes by itself, so it was the renderer's
    // close that ended the link. The close time may be read only after waitForClose has succeeded.
    EXPECT_LT (millisecondsBetween (asked, *renderer.getCloseTime()), 500);
    ASSERT_TRUE (client.waitForDisconnects (1));
    EXPECT_FALSE (client.getDisconnects().front());
    EXPECT_EQ (client.getConnectionState(), Client::ConnectionState::idle);
}

TEST_F (RendererClientTest, ARendererThatIgnoresTheGoodbyeIsClosedAfterHalfASecond)
{
    renderer.closeOnGoodbye (false);
    ASSERT_EQ (connect(), 1);

    const auto asked = Clock::now();
    EXPECT_TRUE (client.disconnect());
    client.waitUntilDisconnected();

    ASSERT_TRUE (renderer.waitForClose());
    const auto closedAfter = millisecondsBetween (asked, *renderer.getCloseTime());
    // The client holds on for about half a second in case the renderer still closes. The lower
    // bound shows that it did wait, and the upper one leaves room for a busy machine.
    EXPECT_GE (closedAfter, 450);
    EXPECT_LT (closedAfter, 2000);
    ASSERT_TRUE (client.waitForDisconnects (1));
    EXPECT_FALSE (client.getDisconnects().front());
}

TEST_F (RendererClientTest, ARendererThatVanishesMidFrameLeavesNothingForTheNextConnection)
{
    connectAndSubscribe();

    const auto update = FrameWriter (messages::updated).number (0).number (0).number (8).number (1).number (0)
                            .item (makeLayout ({ "gone" }, 0)).finish();
    // The 30 bytes are the length, the type and five numbers, 28 together, and two bytes more.
    renderer.send ({ update.begin(), update.begin() + 30 });
    renderer.closeConnection();
    ASSERT_TRUE (client.waitForDisconnects (1));
    EXPECT_TRUE (client.getDisconnects().front());

    ASSERT_EQ (connect(), 1);
    client.subscribe (MonitoringSpeakerLayout::typeId);
    // One layout came from each connection and none from the broken frame. Had its bytes been
    // kept, the new connection's first frame would have been read as their continuation.
    ASSERT_TRUE (client.waitForLayouts (2));
    EXPECT_EQ (client.getLayouts()[1].availableLayouts, (std::vector<std::string> { "2.0", "5.1", "7.1.4" }));
    EXPECT_EQ (client.getDisconnects().size(), 1u);
}

TEST_F (RendererClientTest, WritesWithoutAConnectionAreDropped)
{
    // Sent before there is a link, this is dropped and not saved up: the one subscription that
    // arrives is the later one. The type id is the frame's last number, so its low byte is the
    // last byte.
    client.subscribe (MonitoringSpeakerLayout::typeId);
    ASSERT_EQ (connect(), 1);
    client.subscribe (InputSource::typeId);
    ASSERT_TRUE (renderer.waitForFrames (messages::subscribe));
    const auto subscriptions = renderer.framesOf (messages::subscribe);
    ASSERT_EQ (subscriptions.size(), 1u);
    EXPECT_EQ (subscriptions.front().bytes.back(), InputSource::typeId);
}

TEST (RendererServerPort, IsTheRenderersOwnUnlessSetToAPortNumber)
{
    ::unsetenv ("TAVRA_RENDERER_PORT");
    EXPECT_EQ (serverPort(), 4826);

    // The whole setting must be a number from 1 to 65535. Anything else, including an empty
    // setting, digits followed by letters, or the values just outside the range, gives the default
    // 4826. The setting is read again at each call.
    const struct { const char* setting; int port; } cases[] = {
        { "5000", 5000 }, { "0", 4826 }, { "65536", 4826 }, { "12ab", 4826 }, { "", 4826 }, { "-1", 4826 },
    };

    for (const auto& c : cases)
    {
        ::setenv ("TAVRA_RENDERER_PORT", c.setting, 1);
        EXPECT_EQ (serverPort(), c.port) << c.setting;
    }

    ::unsetenv ("TAVRA_RENDERER_PORT");
}

#include "streamdeck_plugin/host/ESDConnectionManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using tavra::test::FakeStreamDeckHost;
using tavra::test::waitUntil;

namespace
{
    struct RecordingPlugin : ESDBasePlugin
    {
        void handleHostEvent (const ESDHostEvent& event) override
        {
            std::lock_guard<std::mutex> guard (lock);
            events.push_back (event.event + ":" + event.context);
        }

        std::vector<juce::String> received() const
        {
            std::lock_guard<std::mutex> guard (lock);
            return events;
        }

        mutable std::mutex lock;
        std::vector<juce::String> events;
    };

    /** TCP_NODELAY of this process's socket connected to 127.0.0.1:port; nothing when there is none. */
    std::optional<bool> noDelayOfSocketTo (int port)
    {
        for (int fd = 0; fd < 4096; ++fd)
        {
            sockaddr_in peer {};
            socklen_t length = sizeof (peer);

            if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0
                 || peer.sin_family != AF_INET || ntohs (peer.sin_port) != port)
                continue;

            int flag = 0;
            socklen_t flagLength = sizeof (flag);

            if (getsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &flag, &flagLength) == 0)
                return flag != 0;
        }

        return std::nullopt;
    }

    /** A plug-in connection running on a thread of its own, as the program runs it. */
    struct RunningConnection
    {
        explicit RunningConnection (int port)
            : connection ({ port, "UUID-1", "registerPlugin", R"({"application":{}})" }, plugin),
              thread ([this] { opened = connection.run(); finished = true; })
        {
        }

        ~RunningConnection()
        {
            connection.close();
            thread.join();
        }

        RecordingPlugin plugin;
        ESDConnectionManager connection;
        std::atomic<bool> opened { false }, finished { false };
        std::thread thread;
    };
}

TEST (ESDConnectionManager, RegistersFirstThenDeliversHostEventsInOrder)
{
    FakeStreamDeckHost host;
    RunningConnection running (host.getPort());

    ASSERT_TRUE (waitUntil ([&] { return ! host.received().empty(); }));
    const auto registration = host.receivedMessages().front();
    EXPECT_EQ (registration["event"].toString(), "registerPlugin");
    EXPECT_EQ (registration["uuid"].toString(), "UUID-1");

    host.send (R"({"event":"keyDown","context":"a","payload":{"settings":{}}})");
    host.send ("this is no JSON");
    host.sendBinary (juce::MemoryBlock ("\x01\x02", 2));
    host.send (R"({"event":"keyUp","context":"a"})");
    host.send (R"({"event":"dialRotate","context":"b","payload":{"ticks":1}})");

    ASSERT_TRUE (waitUntil ([&] { return running.plugin.received().size() == 3; }));
    EXPECT_EQ (running.plugin.received(), (std::vector<juce::String> { "keyDown:a", "keyUp:a", "dialRotate:b" }));
    EXPECT_EQ (running.connection.getRefusedMessageCount(), 1); // the bad text is dropped, the connection stays
    EXPECT_TRUE (host.isConnected());
}

TEST (ESDConnectionManager, AHostMessageTooLongIsRefusedWithALineAndTheConnectionStays)
{
    tavra::test::LogCapture log;
    FakeStreamDeckHost host;
    RunningConnection running (host.getPort());
    ASSERT_TRUE (waitUntil ([&] { return running.connection.isOpen(); }));

    // Settings of 300 KB: more than the decoder takes, far less than a connection should die of.
    const auto padding = juce::String::repeatedString ("x", (int) ESDHostEvent::maxMessageBytes + 40000);
    host.send (R"({"event":"didReceiveSettings","context":"a","payload":{"settings":{"note":")" + padding + R"("}}})");
    host.send (R"({"event":"keyDown","context":"a","payload":{"settings":{}}})");

    ASSERT_TRUE (waitUntil ([&] { return running.plugin.received().size() == 1; })) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (running.plugin.received().front(), "keyDown:a");
    EXPECT_EQ (running.connection.getRefusedMessageCount(), 1);
    EXPECT_TRUE (host.isConnected());
    EXPECT_EQ (log.countStartingWith ("Refused message from the Stream Deck host: message of "), 1) << log.getLines().joinIntoString ("\n");
}

TEST (ESDConnectionManager, AHostMessageBeyondWhatTheConnectionHoldsEndsItWithALine)
{
    tavra::test::LogCapture log;
    FakeStreamDeckHost host;
    RunningConnection running (host.getPort());
    ASSERT_TRUE (waitUntil ([&] { return running.connection.isOpen(); }));

    host.send (juce::String::repeatedString ("y", (int) ESDConnectionManager::maxTransportBytes + 1));
    ASSERT_TRUE (waitUntil ([&] { return running.finished.load(); }));

    // The plug-in's own account: a host still writing its 16 MB on a loaded machine may miss the close frame.
    EXPECT_EQ (log.countStartingWith ("The Stream Deck host connection ended: 1009"), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (waitUntil ([&] { return ! host.isConnected(); }));
}

TEST (ESDConnectionManager, SendsItsOperationsAsJsonForTheirContext)
{
    FakeStreamDeckHost host;
    RunningConnection running (host.getPort());
    ASSERT_TRUE (waitUntil ([&] { return running.connection.isOpen(); }));

    auto& connection = running.connection;
    connection.setState ("k", 1);
    connection.setImage ("k", "imgs/key_icons/unavailable");
    connection.setFeedback ("d", juce::JSON::parse (R"({"image":{"value":"x"}})"));
    connection.showAlert ("k");
    connection.getSettings ("k");
    connection.sendToPropertyInspector ("k", "com.maronel.tavra.mute", juce::JSON::parse (R"({"items":[]})"));
    connection.logMessage ("hello");

    ASSERT_TRUE (waitUntil ([&] { return host.received().size() == 8; }));
    const auto messages = host.receivedMessages();
    EXPECT_EQ (messages[1]["event"].toString(), "setState");
    EXPECT_EQ (messages[1]["context"].toString(), "k");
    EXPECT_EQ ((int) messages[1]["payload"]["state"], 1);
    EXPECT_EQ (messages[2]["payload"]["image"].toString(), "imgs/key_icons/unavailable");
    EXPECT_EQ ((int) messages[2]["payload"]["target"], 0);
    EXPECT_FALSE (messages[2]["payload"].hasProperty ("state"));
    EXPECT_EQ (messages[3]["payload"]["image"]["value"].toString(), "x");
    EXPECT_EQ (messages[4]["event"].toString(), "showAlert");
    EXPECT_EQ (messages[5]["event"].toString(), "getSettings");
    EXPECT_EQ (messages[6]["action"].toString(), "com.maronel.tavra.mute");
    EXPECT_TRUE (messages[6]["payload"]["items"].isArray());
    EXPECT_EQ (messages[7]["payload"]["message"].toString(), "hello");
}

TEST (ESDConnectionManager, SendsEachMessageWithoutWaitingForTheHostsAcknowledgementOfTheLast)
{
    // A key's pictures go out as two messages back to back; Nagle's algorithm would hold the second
    // until the host's delayed acknowledgement of the first.
    FakeStreamDeckHost host;
    RunningConnection running (host.getPort());
    ASSERT_TRUE (waitUntil ([&] { return running.connection.isOpen(); }));

    EXPECT_EQ (noDelayOfSocketTo (host.getPort()), std::optional<bool> (true));
}

TEST (ESDConnectionManager, ClosesWithGoingAwayAndStopsRunning)
{
    FakeStreamDeckHost host;
    RunningConnection running (host.getPort());
    ASSERT_TRUE (waitUntil ([&] { return running.connection.isOpen(); }));

    EXPECT_FALSE (running.connection.close());
    ASSERT_TRUE (waitUntil ([&] { return running.finished.load(); }));
    EXPECT_TRUE (running.opened.load());
    EXPECT_EQ (host.getCloseCode(), 1001);
    EXPECT_EQ (host.getCloseReason(), "Stopping connection");
    EXPECT_TRUE (running.connection.close()); // nothing left to close: reported as an error
}

TEST (ESDConnectionManager, EndsWhenTheHostCloses)
{
    FakeStreamDeckHost host;
    RunningConnection running (host.getPort());
    ASSERT_TRUE (waitUntil ([&] { return host.isConnected(); }));

    host.closeConnection();
    EXPECT_TRUE (waitUntil ([&] { return running.finished.load(); }));
    EXPECT_FALSE (running.connection.isOpen());
}

TEST (ESDConnectionManager, ReportsAHostThatCannotBeReached)
{
    int port = 0;
    {
        FakeStreamDeckHost gone;
        port = gone.getPort();
    }

    RecordingPlugin plugin;
    ESDConnectionManager connection ({ port, "u", "registerPlugin", "{}" }, plugin);
    EXPECT_FALSE (connection.run());

    ESDConnectionManager noPort ({ 0, "u", "registerPlugin", "{}" }, plugin);
    EXPECT_FALSE (noPort.run());
}

// The plug-in may find its device server before the host's socket opens: its first log lines reach the
// host after the registration instead of being lost.
TEST (ESDConnectionManager, WhatIsSentBeforeTheSocketOpensGoesOutRightAfterTheRegistration)
{
    FakeStreamDeckHost host;
    RecordingPlugin plugin;
    ESDConnectionManager connection ({ host.getPort(), "UUID-1", "registerPlugin", R"({"application":{}})" }, plugin);
    connection.logMessage ("Plugin.cpp: Device added: TAVRA");

    std::thread thread ([&] { connection.run(); });
    const auto arrived = waitUntil ([&] { return host.received().size() >= 2; });
    connection.close();
    thread.join();

    ASSERT_TRUE (arrived) << host.received().size();
    const auto messages = host.receivedMessages();
    EXPECT_EQ (messages[0]["event"].toString(), "registerPlugin");
    EXPECT_EQ (messages[1]["event"].toString(), "logMessage");
    EXPECT_EQ (messages[1]["payload"]["message"].toString(), "Plugin.cpp: Device added: TAVRA");
}

TEST (ESDConnectionManager, AHostThatAnswersTheHandshakeAfterSixSecondsIsConnectedTo)
{
    FakeStreamDeckHost host;
    host.answerHandshakesAfter (std::chrono::seconds (6));
    RunningConnection running (host.getPort());

    ASSERT_TRUE (waitUntil ([&] { return running.connection.isOpen() || running.finished; }));
    ASSERT_TRUE (running.connection.isOpen()) << "the connection gave up waiting for the handshake";
    EXPECT_TRUE (waitUntil ([&] { return ! host.received().empty(); })) << "no registration";
}

#include "platform/SingleInstance.h"
#include "platform/StandardErrorRedirection.h"
#include "platform/TerminationSignals.h"
#include "shared/network/discovery/Advertiser.h"
#include "shared/network/discovery/DnsSdBrowser.h"
#include "shared/network/discovery/ServerDiscovery.h"
#include "shared/network/tcp/ApprovingConnectionServer.h"
#include "shared/network/udp/UDPServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

using namespace maronel::network;
using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;
using tavra::test::waitUntil;

namespace
{
    //==============================================================================
    // A thread of this process as the system counts it: how often it has gone to sleep by itself.
    std::set<int> listThreads()
    {
        std::set<int> ids;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            ids.insert (entry.getFile().getFileName().getIntValue());

        return ids;
    }

    juce::String readThreadFile (int id, const char* name)
    {
        return juce::File ("/proc/self/task/" + juce::String (id) + "/" + name).loadFileAsString();
    }

    /** The one thread of that name started since `before`, or 0. */
    int findNewThread (const std::set<int>& before, const juce::String& name)
    {
        int found = 0;

        waitUntil ([&]
        {
            for (const auto id : listThreads())
                if (before.count (id) == 0 && readThreadFile (id, "comm").trim() == name)
                    found = id;

            return found != 0;
        });

        return found;
    }

    /** Voluntary context switches: each time the thread slept and was woken; -1 once it is gone. */
    long countWakeUps (int id)
    {
        juce::StringArray lines;
        lines.addLines (readThreadFile (id, "status"));

        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return -1;
    }

    /** Waits until what woke the thread is done: its count has held for a tenth of a second (a
        reply may still follow the event that the test waited for).
    */
    bool waitUntilSettled (int id)
    {
        auto last = countWakeUps (id);
        auto since = std::chrono::steady_clock::now();

        return waitUntil ([&]
        {
            if (const auto now = countWakeUps (id); now != last)
            {
                last = now;
                since = std::chrono::steady_clock::now();
            }

            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds (100);
        });
    }

    //==============================================================================
    /** A running thread under test: what wakes it from outside (empty where a test cannot cause
        it), and how it is asked to stop.
    */
    struct Running
    {
        std::function<bool (int threadId)> wakeIt;  // true once what it caused has been handled
        std::function<void()> stop;
    };

    struct IdleThreadCase
    {
        const char* what;
        juce::String threadName;     // as the system shows it: at most 15 characters
        std::function<Running()> start;

        /** The thread reads a daemon that every other program on the machine uses too (the DNS-SD
            daemon, with the tests that run beside this one), so how often it wakes says nothing here:
            only that work wakes it and a stop ends it are checked. server_idle_bench measures its rest.
        */
        bool sharesADaemonWithOthers = false;
    };

    struct NullDispatcher : IMessageDispatcher
    {
        void enqueue (const Packet&) override { ++received; }
        std::atomic<int> received { 0 };
    };

    struct PendingServer : ApprovingConnectionServer
    {
        PendingServer() : ApprovingConnectionServer ([] (juce::StreamingSocket*) { return CONNECTION_PENDING; }) {}
        FramedSocketConnection* createConnectionObject (const PeerLocation&) override { return nullptr; }
    };

    struct AdvertisedNode
    {
        NodeInfo info { tavra::test::makeUniqueNodeId(), NodeType::Server, "MDM (idle test)" };
        NetworkControllerConfig config;
        std::unique_ptr<NetworkDiscovery::Advertiser> advertiser;
    };

    /** Sees the instances of one service type appear. */
    struct SeenInstances : DnsSdBrowser::Listener
    {
        void instanceAdded (const DnsSdInstance& instance) override      { names.add (instance.name); }
        void instanceRemoved (const juce::String&) override              {}
        juce::StringArray names;
    };

    std::vector<IdleThreadCase> idleThreadCases()
    {
        return {
            { "the TCP listener, with a waiting peer that has sent something", "JUCE IPC server", []
              {
                  auto server = std::make_shared<PendingServer>();
                  EXPECT_TRUE (server->beginWaitingForSocket (0, "127.0.0.1"));
                  auto peer = std::make_shared<juce::StreamingSocket>();

                  return Running {
                      [server, peer] (int)
                      {
                          // Kept open and unread while the server sleeps.
                          return peer->connect ("127.0.0.1", server->getBoundPort(), 1000)
                              && peer->write ("hello", 5) == 5
                              && pumpMessagesUntil ([&] { return server->getNumPendingSockets() == 1; });
                      },
                      [server] { server->stop(); } };
              } },

            { "the UDP receiver", "UDPServer Threa", []
              {
                  auto dispatcher = std::make_shared<NullDispatcher>();
                  auto server = std::make_shared<UDPServer>();
                  EXPECT_TRUE (server->start (0, "127.0.0.1", dispatcher.get()));

                  return Running {
                      [server, dispatcher] (int)
                      {
                          juce::DatagramSocket sender;
                          return sender.write ("127.0.0.1", server->getBoundPort(), "ping", 4) == 4
                              && waitUntil ([&] { return dispatcher->received == 1; });
                      },
                      [server, dispatcher] { server->stop(); } };
              } },

            { "the DNS-SD advertiser", "Network Adverti", []
              {
                  auto node = std::make_shared<AdvertisedNode>();
                  node->config.serviceType = tavra::test::makeUniqueServiceType();
                  node->advertiser = std::make_unique<NetworkDiscovery::Advertiser> (node->info, node->config);
                  node->advertiser->setFirewallCheck ([] { return true; });
                  node->advertiser->start (4242, {});

                  return Running {
                      [node] (int)
                      {
                          // The daemon's confirmation wakes the advertiser; by the time a browser
                          // sees the service it has come.
                          SeenInstances seen;
                          DnsSdBrowser browser (node->config.serviceType, seen);

                          return browser.beginBrowsing() == DnsSdError::noError
                              && waitUntil ([&] { return browser.browse (10) && seen.names.contains (node->info.name); });
                      },
                      [node] { node->advertiser->stop(); } };
              },
              true },

            { "the server discovery, browsing a service nobody offers", "Server Discover", []
              {
                  auto discovery = std::make_shared<NetworkDiscovery::ServerDiscovery> (tavra::test::makeUniqueServiceType(), 200);
                  discovery->start();

                  return Running {
                      [discovery] (int threadId)
                      {
                          // A server to resolve again wakes it; one it does not know is then forgotten.
                          const auto before = countWakeUps (threadId);
                          discovery->startResolvingAgain (42);
                          return waitUntil ([&] { return countWakeUps (threadId) > before; });
                      },
                      [discovery] { discovery->stop(); } };
              },
              true },

            { "the single-instance listener", "Single instance", []
              {
                  auto folder = std::make_shared<tavra::test::TemporaryFolder>();
                  auto instance = std::make_shared<std::unique_ptr<tavra::platform::SingleInstance>>();
                  *instance = std::make_unique<tavra::platform::SingleInstance> ("Idle", folder->getFolder());
                  auto received = std::make_shared<juce::StringArray>();
                  EXPECT_EQ ((*instance)->claim ({}), tavra::platform::SingleInstance::Outcome::becameInstance);
                  (*instance)->serve ([received] (const juce::String& line) { received->add (line); });

                  return Running {
                      [folder, received] (int)
                      {
                          tavra::platform::SingleInstance later ("Idle", folder->getFolder());
                          return later.claim ("again") == tavra::platform::SingleInstance::Outcome::handedOver
                              && pumpMessagesUntil ([&] { return received->contains ("again"); });
                      },
                      [folder, instance] { instance->reset(); } };
              } },

            { "the standard-error reader", "Standard error", []
              {
                  auto lines = std::make_shared<std::atomic<int>> (0);
                  auto redirection = std::make_shared<std::unique_ptr<tavra::platform::StandardErrorRedirection>>();
                  *redirection = std::make_unique<tavra::platform::StandardErrorRedirection> ([lines] (const juce::String&) { ++*lines; });

                  return Running {
                      [lines] (int)
                      {
                          const auto before = lines->load();
                          std::fputs ("a library's line\n", stderr);
                          std::fflush (stderr);
                          return waitUntil ([&] { return lines->load() > before; });
                      },
                      [redirection] { redirection->reset(); } };
              } },

            { "the termination-signal watcher", "Signal watcher", []
              {
                  auto signals = std::make_shared<juce::Array<int>>();
                  auto watcher = std::make_shared<std::unique_ptr<tavra::platform::TerminationSignals>>();
                  *watcher = std::make_unique<tavra::platform::TerminationSignals> ([signals] (int s) { signals->add (s); });

                  return Running {
                      [signals] (int threadId)
                      {
                          // To the watcher alone, which blocks it: no other thread of the test may take it.
                          return ::syscall (SYS_tgkill, ::getpid(), threadId, SIGHUP) == 0
                              && pumpMessagesUntil ([&] { return signals->contains (SIGHUP); });
                      },
                      [watcher] { watcher->reset(); } };
              } },
        };
    }
}

TEST (IdleThreads, EachThreadSleepsUntilItHasWorkAndAStopRequestWakesItAtOnce)
{
    if (tavra::test::hasDefaultRoute())
        GTEST_SKIP() << "needs the private test network and its DNS-SD daemon (scripts/with-test-network.sh)";

    for (const auto& c : idleThreadCases())
    {
        SCOPED_TRACE (c.what);

        const auto before = listThreads();
        auto running = c.start();
        const auto threadId = findNewThread (before, c.threadName);
        ASSERT_NE (threadId, 0);

        // Work wakes it (so the count below is the thread's own), and afterwards it goes back to sleep.
        ASSERT_TRUE (waitUntilSettled (threadId));
        const auto beforeWork = countWakeUps (threadId);
        ASSERT_TRUE (running.wakeIt (threadId));
        ASSERT_TRUE (waitUntil ([&] { return countWakeUps (threadId) > beforeWork; }));
        ASSERT_TRUE (waitUntilSettled (threadId));

        if (! c.sharesADaemonWithOthers)
        {
            const auto asleep = countWakeUps (threadId);
            pumpMessagesFor (300);
            EXPECT_EQ (countWakeUps (threadId) - asleep, 0);
        }

        const auto stopStart = std::chrono::steady_clock::now();
        running.stop();
        EXPECT_LT (std::chrono::steady_clock::now() - stopStart, std::chrono::milliseconds (100));
        // A detached thread leaves /proc a moment after the call that stopped it has returned.
        EXPECT_TRUE (waitUntil ([&] { return countWakeUps (threadId) == -1; })) << "the thread has ended";
    }
}

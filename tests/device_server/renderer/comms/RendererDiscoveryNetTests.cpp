/*
 * Runs renderer discovery against services that the tests advertise themselves. A discovery
 * browses for one service type on its own thread, tries whether the advertised port accepts
 * connections, and reports servers as found or lost through callbacks. The tests advertise,
 * withdraw and stop renderers in a chosen order and compare the events kept under a lock. Each
 * test uses a service type of its own, so that it does not see another's services. That nothing
 * more is reported can only be shown by waiting a while.
 */
#include "device_server/renderer/comms/discovery/DolbyArcServerDiscovery.h"
#include "device_server/renderer/comms/discovery/ServerDiscovery.h"
#include "device_server/renderer/comms/discovery/ServiceBrowser.h"
#include "device_server/renderer/comms/discovery/ServiceRunner.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/network/TestNetwork.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/RendererAdvertisement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace Dolby::Comms;
using tavra::test::FakeRenderer;

namespace
{
    using Clock = std::chrono::steady_clock;

    /** A discovery on its own thread that keeps its reports as "found <port>" and "lost <port>". */
    class RecordingDiscovery : public ServerDiscovery
    {
    public:
        // The thread starts in the constructor's body, when the members it writes to exist and its
        // virtual calls already reach this class.
        explicit RecordingDiscovery (const std::string& type) : ServerDiscovery (type)
        {
            thread = std::thread ([this] { run(); });
        }

        // The thread must end here and not in the base class: it calls this class's overrides,
        // which use members that are destroyed right after this body. Stop comes first, or the
        // join would wait for a loop that goes on.
        ~RecordingDiscovery() override
        {
            stop();
            thread.join();
        }

        void serverFound (const Address& a) override
        {
            // Throws before anything is noted, so a failed report leaves no event. With a count of
            // 1 only the first report fails.
            if (failFirstReports > 0)
            {
                --failFirstReports;
                throw std::runtime_error ("callback failed");
            }

            note ("found", a);
        }

        void serverLost (const Address& a) override   { note ("lost", a); }

        // Hands out a copy, since the discovery's thread may add to the list as soon as the lock
        // is released.
        std::vector<std::string> getEvents() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return events;
        }

        std::vector<std::string> getHosts() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return hosts;
        }

        bool waitForEvents (std::size_t count) const
        {
            // Also content with more events than asked for, so tests that need an exact list
            // compare it afterwards.
            return tavra::test::waitUntil ([&] { return getEvents().size() >= count; });
        }

        // Atomic because the test sets it while the discovery's thread is already running.
        std::atomic<int> failFirstReports { 0 };

    private:
        void note (const char* what, const Address& a)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Both lists grow under one lock, so an event and its host have the same index.
            events.push_back (std::string (what) + " " + std::to_string (a.port));
            hosts.push_back (a.host);
        }

        mutable std::mutex mutex;
        std::vector<std::string> events, hosts;
        std::thread thread;
    };

    using Advertised = tavra::test::RendererAdvertisement;

    std::string uniqueType()    { return tavra::test::makeUniqueServiceType ("_r").toStdString(); }

    /** Lets whatever would follow happen, to show that it does not. */
    void allowTimeForMore()     { std::this_thread::sleep_for (std::chrono::milliseconds (1500)); }

    std::string found (int port)    { return "found " + std::to_string (port); }
    std::string lost (int port)     { return "lost " + std::to_string (port); }
}

TEST (RendererDiscovery, AnAdvertisedRendererIsFoundOnceAtItsHost)
{
    const auto type = uniqueType();
    FakeRenderer renderer;
    const auto port = renderer.getAddress().port;
    RecordingDiscovery discovery (type);
    Advertised advertised (type, port, "Renderer");

    ASSERT_TRUE (discovery.waitForEvents (1));
    allowTimeForMore();
    EXPECT_EQ (discovery.getEvents(), std::vector<std::string> { found (port) });
    // The host is reported by its local network name, not as a numeric address.
    EXPECT_EQ (discovery.getHosts().front(), juce::SystemStats::getComputerName().toStdString() + ".local");
}

// A renderer that goes away and comes back is withdrawn and advertised anew. (Registered again at once,
// the same name is not reported again at all: the daemon's cache never lets it go.)
TEST (RendererDiscovery, AReachableRendererReportedAgainIsLostThenFound)
{
    const auto type = uniqueType();
    FakeRenderer renderer;
    const auto port = renderer.getAddress().port;
    RecordingDiscovery discovery (type);
    auto advertised = std::make_unique<Advertised> (type, port, "Renderer");
    ASSERT_TRUE (discovery.waitForEvents (1));

    advertised.reset();
    // The renderer still listens when its service is withdrawn, so it is reported lost and at once
    // found again, which makes three events. Advertising it anew gives another such pair, five in
    // all.
    ASSERT_TRUE (discovery.waitForEvents (3));
    advertised = std::make_unique<Advertised> (type, port, "Renderer");
    ASSERT_TRUE (discovery.waitForEvents (5));
    allowTimeForMore();

    EXPECT_EQ (discovery.getEvents(), (std::vector<std::string> { found (port), lost (port), found (port), lost (port), found (port) }));
}

TEST (RendererDiscovery, ARendererThatStoppedListeningIsLostAndNotFoundWhenAdvertisedAgain)
{
    const auto type = uniqueType();
    auto renderer = std::make_unique<FakeRenderer>();
    const auto port = renderer->getAddress().port;
    RecordingDiscovery discovery (type);
    auto advertised = std::make_unique<Advertised> (type, port, "Renderer");
    ASSERT_TRUE (discovery.waitForEvents (1));

    // The renderer goes before its advertisement. When the withdrawal is noticed, the port no
    // longer answers, so lost is not followed by found as it is for a renderer that still listens.
    renderer.reset();
    const auto withdrawn = Clock::now();
    advertised.reset();
    ASSERT_TRUE (discovery.waitForEvents (2));
    // The daemon holds a withdrawn service for a second before it reports it gone.
    EXPECT_LT (Clock::now() - withdrawn, std::chrono::seconds (3));

    // The service is back but nothing listens on its port, so the list must stay at two events.
    advertised = std::make_unique<Advertised> (type, port, "Renderer");
    allowTimeForMore();
    EXPECT_EQ (discovery.getEvents(), (std::vector<std::string> { found (port), lost (port) }));
}

TEST (RendererDiscovery, TwoServicesOnOneHostWithTheirOwnPortsAreTwoServers)
{
    const auto type = uniqueType();
    FakeRenderer first, second;
    RecordingDiscovery discovery (type);
    Advertised a (type, first.getAddress().port, "Renderer A");
    Advertised b (type, second.getAddress().port, "Renderer B");

    ASSERT_TRUE (discovery.waitForEvents (2));
    auto events = discovery.getEvents();
    // The two services may be found in either order, so both lists are sorted before they are
    // compared. Only the ports tell the servers apart, as the host is the same.
    std::sort (events.begin(), events.end());
    auto expected = std::vector<std::string> { found (first.getAddress().port), found (second.getAddress().port) };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (events, expected);
}

TEST (RendererDiscovery, AServiceWhosePortRefusesIsNeverReported)
{
    const auto type = uniqueType();
    auto holder = Dolby::Comms_Connection::Socket::tcp();
    // Bound but not listening: the port is reserved for the test, and connections to it are
    // refused.
    holder.bindLoopback();
    RecordingDiscovery discovery (type);
    Advertised advertised (type, holder.getLocalPort(), "Renderer");

    allowTimeForMore();
    EXPECT_TRUE (discovery.getEvents().empty());
}

TEST (RendererDiscovery, AFailedReportEndsTheBrowseOnlyUntilItStartsAgain)
{
    const auto type = uniqueType();
    FakeRenderer renderer;
    const auto port = renderer.getAddress().port;
    RecordingDiscovery discovery (type);
    // Must be set before the service is advertised, as the thread is already browsing and the
    // first report could otherwise succeed.
    discovery.failFirstReports = 1;
    Advertised advertised (type, port, "Renderer");

    // The failed report is logged and the browse starts afresh: the server is found by the new one.
    ASSERT_TRUE (discovery.waitForEvents (1));
    EXPECT_EQ (discovery.getEvents().front(), found (port));
}

TEST (RendererDiscovery, StopReturnsWithinHalfASecond)
{
    const auto type = uniqueType();
    auto discovery = std::make_unique<RecordingDiscovery> (type);
    // Gives the thread time to get into its loop, so that the stop interrupts a running browse.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    const auto asked = Clock::now();
    // The destructor stops and joins, so the time measured includes the end of the thread.
    discovery.reset();
    EXPECT_LT (Clock::now() - asked, std::chrono::milliseconds (500));
}

TEST (RendererDiscovery, AHostileInstanceNameReachesTheDelegateCleaned)
{
    struct Delegate : Dolby::DNS::IServiceDiscoveryDelegate
    {
        // Called on the thread that runs the loop, while the test reads the names from its own.
        void serviceResolved (Dolby::DNS::ServiceInfo info) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            names.push_back (info.name);
        }

        std::mutex mutex;
        std::vector<std::string> names;
    } delegate;

    const auto type = uniqueType();
    Dolby::DNS::ServiceRunner runner;
    Dolby::DNS::ServiceBrowser browser (runner);
    // The delegate is set before browsing starts, and is declared before the runner and the
    // browser so that it outlives both.
    browser.setDelegate (&delegate);
    const auto browse = browser.browse (type);
    ASSERT_NE (browse, nullptr);
    std::thread loop ([&] { runner.run(); });

    Advertised advertised (type, 4826, "Evil\x01\x1b[2J Renderer\n\tname.x");

    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the program.
    EXPECT_TRUE (tavra::test::waitUntil ([&] { const std::lock_guard<std::mutex> lock (delegate.mutex); return ! delegate.names.empty(); }));
    runner.requestStop();
    EXPECT_TRUE (runner.waitStopped());
    loop.join();

    const std::lock_guard<std::mutex> lock (delegate.mutex);
    ASSERT_FALSE (delegate.names.empty());
    // Each run of control characters becomes one space: the two bytes after "Evil" give one, and
    // so do the newline and tab. Printable characters stay, so "[2J" remains as plain text without
    // the escape byte before it.
    EXPECT_EQ (delegate.names.front(), "Evil [2J Renderer name.x");
}

TEST (RendererDiscovery, TheRenderersDiscoveryReportsOnItsOwnThreadAndEndsWithIt)
{
    const auto type = uniqueType();
    FakeRenderer renderer;
    std::mutex mutex;
    std::vector<std::string> threadNames;

    auto discovery = std::make_unique<DolbyArcServerDiscovery> (
        [&] (const Address&)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // JUCE knows the current thread only if it is one of its own and gives null otherwise,
            // so this relies on the report coming from a JUCE thread.
            threadNames.push_back (juce::Thread::getCurrentThread()->getThreadName().toStdString());
        },
        [] (const Address&) {},
        type);
    // This discovery has to be started explicitly, unlike the recording one above.
    discovery->startThread();
    Advertised advertised (type, renderer.getAddress().port, "Renderer");

    ASSERT_TRUE (tavra::test::waitUntil ([&] { const std::lock_guard<std::mutex> lock (mutex); return ! threadNames.empty(); }));
    // Compared letter for letter, so the spelling here and the thread's name must change together.
    EXPECT_EQ (threadNames.front(), "DolblyARCDiscovery");

    const auto asked = Clock::now();
    // Destroying the discovery ends its thread. The mutex and the list that the callback uses are
    // declared earlier and so are still there.
    discovery.reset();
    EXPECT_LT (Clock::now() - asked, std::chrono::milliseconds (500));
}

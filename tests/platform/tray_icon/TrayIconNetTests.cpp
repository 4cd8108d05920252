/*
 * Plays the tray's side against TrayIcon over D-Bus: a fake watcher on a private bus takes the
 * item's registration, then reads its properties, counts its signals and calls its methods by bus
 * name. A click travels from the watcher over the bus to the item, and from there as a posted
 * callback to the message thread, where it lands in a shared Received. So the tests wait with
 * waitUntil for what the bus alone brings about, and pump messages for what the owner is to see.
 * The order of setup matters: bus, session address, watcher, and then the icon, which is refused
 * where no watcher answers.
 */
#include "platform/TrayIcon.h"

#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/platform/FakeStatusNotifierWatcher.h"
#include "tests/support/platform/PrivateSessionBus.h"
#include "tests/support/platform/ScopedSessionBusAddress.h"
#include "tests/support/platform/SlowBusPeer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <optional>

using tavra::platform::TrayIcon;
using namespace tavra::test;

namespace
{
    /** What reached the icon's owner, and whether every call came on the message thread. */
    struct Received
    {
        std::vector<juce::Point<int>> activations, contextMenus;
        // calls counts both kinds together, so that a test can wait for its second event with
        // calls == 2, whichever list it went to.
        int calls = 0, offMessageThread = 0;

        // A call on the wrong thread is counted rather than asserted here; the test that cares
        // checks at its end that offMessageThread is still 0.
        void note (std::vector<juce::Point<int>>& into, juce::Point<int> position)
        {
            ++calls;
            offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
            into.push_back (position);
        }
    };

    /** The bus thread's count of times it went to sleep on purpose (blocking in poll()). */
    std::optional<long> busThreadWakeUps()
    {
        // Linux shows each thread of the process as a directory here. Its comm file holds the
        // thread's name and a newline, which trim() takes off; the kernel cuts names to 15
        // characters, and this one has 13.
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != "tray-icon-bus")
                continue;

            // A line such as "voluntary_ctxt_switches: 12" gives 12. The nonvoluntary line does
            // not start with this text and stays out: it counts preemptions, which a busy machine
            // causes without any traffic on the bus.
            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        // No such thread, or it ended while its files were read. Nothing rather than 0, which
        // would pass for a real count.
        return std::nullopt;
    }

    juce::Image makeImage (int width, int height, juce::Colour fill)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), fill);
        return image;
    }

    class TrayIconOnASessionBus : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp makes googletest leave out the test's body, so the tests
            // can use bus and watcher without asking again.
            ASSERT_TRUE (bus.isRunning());
            watcher.emplace (bus.getAddress());
            ASSERT_TRUE (watcher->isRunning());
        }

        // The callbacks hold the shared_ptr itself and not the fixture, so even one that ran after
        // the icon or the test had gone would write to a live Received.
        std::unique_ptr<TrayIcon> makeIcon (const juce::Image& image = makeImage (2, 2, juce::Colours::white))
        {
            TrayIcon::Callbacks callbacks;
            callbacks.onActivate = [r = received] (juce::Point<int> p) { r->note (r->activations, p); };
            callbacks.onContextMenu = [r = received] (juce::Point<int> p) { r->note (r->contextMenus, p); };
            return TrayIcon::create ({ "TestItem", "Test Item", "Hardware" }, image, std::move (callbacks));
        }

        /** The bus name of the one item that registered. */
        std::string registeredItem()
        {
            // EXPECT, because ASSERT does not compile in a function that returns a value. When the
            // wait runs out the result is an empty name, and the caller's checks fail on it.
            EXPECT_TRUE (waitUntil ([this] { return ! watcher->getRegisteredItems().empty(); }));
            auto items = watcher->getRegisteredItems();
            return items.empty() ? std::string() : items.front();
        }

        // Members are made in this order and destroyed in reverse, so the bus outlives the address
        // that names it and the watcher connected to it. A test's icon is a local of its body and
        // goes before all of them.
        PrivateSessionBus bus;
        // TrayIcon::create is given no address and finds the bus through this one, so it must be
        // in place before makeIcon() runs.
        ScopedSessionBusAddress address { bus.getAddress() };
        std::optional<FakeStatusNotifierWatcher> watcher;
        std::shared_ptr<Received> received = std::make_shared<Received>();
    };
}

TEST_F (TrayIconOnASessionBus, RegistersWithTheWatcherAndAgainWithAWatcherThatStartsLater)
{
    auto icon = makeIcon();
    ASSERT_NE (icon, nullptr);

    const auto item = registeredItem();
    // For process 4711 the name starts with "org.kde.StatusNotifierItem-4711-"; what follows the
    // last dash is left open.
    EXPECT_TRUE (juce::String (item).startsWith ("org.kde.StatusNotifierItem-" + juce::String (getpid()) + "-")) << item;
    EXPECT_EQ (watcher->getRegisteredItems().size(), 1u);

    // The panel restarts: its new watcher learns of the icon without the icon being made again.
    watcher.reset();
    watcher.emplace (bus.getAddress());
    ASSERT_TRUE (watcher->isRunning());
    // This waits on the new watcher's own list. The same name as before shows that the item
    // registered again rather than being replaced.
    EXPECT_EQ (registeredItem(), item);
}

// Does without the fixture, whose watcher would give the first address a tray.
TEST (TrayIconWithoutATray, FactoryReportsNoneWhereNothingWouldShowTheIcon)
{
    PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());

    for (const auto& address : { bus.getAddress(),                        // a bus, but no watcher on it
                                 std::string(),                           // no session bus at all
                                 std::string ("unix:path=/nonexistent/bus") })
    {
        ScopedSessionBusAddress scoped (address);
        EXPECT_EQ (TrayIcon::create ({ "TestItem", "Test Item" }, {}, {}), nullptr) << address;
    }
}

TEST_F (TrayIconOnASessionBus, GivesItsPropertiesAndThePixmapAsUnpremultipliedArgbInNetworkByteOrder)
{
    // Not square, so that width and height cannot be swapped unnoticed.
    auto image = makeImage (3, 2, juce::Colour (0xff102030));
    // Two marked pixels at the ends of the data: (0, 0) takes bytes 0 to 3, and (2, 1) is pixel 1
    // * 3 + 2 = 5, so bytes 20 to 23.
    image.setPixelAt (0, 0, juce::Colour (0xffff0000));
    image.setPixelAt (2, 1, juce::Colour (0x80ff0000));
    auto icon = makeIcon (image);
    ASSERT_NE (icon, nullptr);
    const auto item = registeredItem();

    const auto pixmaps = watcher->getIconPixmapsFromGetAll (item);
    ASSERT_TRUE (pixmaps.has_value());
    ASSERT_EQ (pixmaps->size(), 1u);
    const auto& pixmap = pixmaps->front();
    EXPECT_EQ (pixmap.width, 3);
    EXPECT_EQ (pixmap.height, 2);
    ASSERT_EQ (pixmap.argb.size(), 3u * 2u * 4u);
    // Two pixels, alpha first: the red one at (0, 0), then the fill 0xff102030 at (1, 0). Words
    // copied as a little-endian machine stores them would give 30 20 10 ff for the second.
    EXPECT_EQ (std::vector<uint8_t> (pixmap.argb.begin(), pixmap.argb.begin() + 8),
               (std::vector<uint8_t> { 0xff, 0xff, 0x00, 0x00, 0xff, 0x10, 0x20, 0x30 }));
    // Half transparent red stays full red: the protocol's pixels are not premultiplied.
    EXPECT_EQ (pixmap.argb[20], 0x80);
    // JUCE stores ARGB pixels premultiplied, so this red is held as about 0x80 at alpha 0x80.
    // Dividing it back may round, hence the tolerance of 2; a value left premultiplied is far
    // outside it.
    EXPECT_NEAR (pixmap.argb[21], 0xff, 2);
    EXPECT_EQ (pixmap.argb[22], 0x00);

    const std::pair<const char*, const char*> expected[] = {
        { "Category", "Hardware" }, { "Id", "TestItem" }, { "Title", "Test Item" }, { "Status", "Active" },
        { "IconName", "" }, { "ItemIsMenu", "false" }, { "Menu", "/NO_DBUSMENU" } };

    // Compared as optionals: one that holds an empty text is not equal to one that holds nothing,
    // so an unanswered IconName cannot pass for an empty one.
    for (auto [name, value] : expected)
        EXPECT_EQ (watcher->getTextProperty (item, name), std::optional<std::string> (value)) << name;
}

TEST_F (TrayIconOnASessionBus, ActivateAndContextMenuReachTheOwnerOnTheMessageThreadWithThePosition)
{
    auto icon = makeIcon();
    ASSERT_NE (icon, nullptr);
    const auto item = registeredItem();

    // The watcher's calls return the name of the D-Bus error, empty on success. Success says that
    // the item answered, not that the owner was told: the callback waits until messages are
    // pumped. The negative y checks that positions stay signed on the whole way.
    EXPECT_EQ (watcher->activate (item, 120, -7), "");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return received->calls == 1; }));
    EXPECT_EQ (watcher->contextMenu (item, 1919, 1079), "");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return received->calls == 2; }));

    EXPECT_EQ (received->activations, std::vector<juce::Point<int>> { juce::Point<int> (120, -7) });
    EXPECT_EQ (received->contextMenus, std::vector<juce::Point<int>> { juce::Point<int> (1919, 1079) });
    EXPECT_EQ (received->offMessageThread, 0);
}

TEST_F (TrayIconOnASessionBus, AChangedIconOrToolTipIsSignalledAndServed)
{
    auto icon = makeIcon();
    ASSERT_NE (icon, nullptr);
    const auto item = registeredItem();
    // Creating the icon sends no NewIcon, so the count of 1 below belongs to setIcon alone.
    EXPECT_EQ (watcher->getSignalCount ("NewIcon"), 0);

    // 4 by 5 differs from the first image's 2 by 2, so a stale pixmap would show.
    icon->setIcon (makeImage (4, 5, juce::Colours::black));
    EXPECT_TRUE (waitUntil ([this] { return watcher->getSignalCount ("NewIcon") == 1; }));
    // The signal says only that something changed and the tray then fetches the pixmaps, so the
    // new ones must be served by the time it arrives.
    const auto pixmaps = watcher->getIconPixmapsFromGetAll (item);
    ASSERT_TRUE (pixmaps.has_value() && pixmaps->size() == 1);
    EXPECT_EQ (pixmaps->front().width, 4);
    EXPECT_EQ (pixmaps->front().height, 5);

    icon->setToolTip ("Tip", "text");
    EXPECT_TRUE (waitUntil ([this] { return watcher->getSignalCount ("NewToolTip") == 1; }));
    EXPECT_EQ (watcher->getSignalCount ("NewIcon"), 1);
}

TEST_F (TrayIconOnASessionBus, AnswersWrongCallsWithAnErrorAndKeepsWorking)
{
    auto icon = makeIcon();
    ASSERT_NE (icon, nullptr);
    const auto item = registeredItem();
    using Argument = FakeStatusNotifierWatcher::Argument;

    // One wrong call to a row, with the error it must get: an unknown method, a text where
    // Activate takes a number, no arguments where Scroll needs some, an unknown property, a write
    // to a read-only one, and a known method name on a foreign interface.
    const struct { const char* interface; const char* method; std::vector<Argument> arguments; const char* error; } cases[] = {
        { FakeStatusNotifierWatcher::itemInterface, "Explode", {}, "org.freedesktop.DBus.Error.UnknownMethod" },
        { FakeStatusNotifierWatcher::itemInterface, "Activate", { std::string ("x"), 1 }, "org.freedesktop.DBus.Error.InvalidArgs" },
        { FakeStatusNotifierWatcher::itemInterface, "Scroll", {}, "org.freedesktop.DBus.Error.InvalidArgs" },
        { "org.freedesktop.DBus.Properties", "Get", { std::string (FakeStatusNotifierWatcher::itemInterface), std::string ("Nothing") },
          "org.freedesktop.DBus.Error.UnknownProperty" },
        { "org.freedesktop.DBus.Properties", "Set", { std::string (FakeStatusNotifierWatcher::itemInterface), std::string ("Title") },
          "org.freedesktop.DBus.Error.PropertyReadOnly" },
        { "org.example.Unknown", "Activate", { 1, 2 }, "org.freedesktop.DBus.Error.UnknownMethod" },
    };

    for (auto& c : cases)
        EXPECT_EQ (watcher->call (item, c.interface, c.method, c.arguments), c.error) << c.method;

    EXPECT_EQ (watcher->call (item, "org.freedesktop.DBus.Introspectable", "Introspect"), "");
    EXPECT_EQ (watcher->activate (item, 5, 6), "");
    // The wrong Activate calls must not have reached the owner. Had (1, 2) got through, it would
    // have been queued ahead of (5, 6), and either the count or the last position would be off.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return received->calls == 1; }));
    EXPECT_EQ (received->activations.back(), juce::Point<int> (5, 6));
}

TEST_F (TrayIconOnASessionBus, DestroyingTheIconWhileCallsAreInFlightCallsNothingAfterwards)
{
    auto icon = makeIcon();
    ASSERT_NE (icon, nullptr);
    const auto item = registeredItem();

    // One answered call has surely posted its callback to the message thread, which has not run yet;
    // more are still on the way when the icon goes.
    EXPECT_EQ (watcher->activate (item, 1, 1), "");

    // postActivate does not wait for an answer, so these calls may be anywhere between the watcher
    // and the message queue when the icon is destroyed.
    for (int i = 0; i < 50; ++i)
        watcher->postActivate (item, i, i);

    // Destroyed on the message thread, where the callbacks run, so none can be halfway through.
    // Those already queued are run by the pump below and must find that their icon has gone.
    icon.reset();
    EXPECT_TRUE (pumpPostedMessages());
    EXPECT_EQ (received->calls, 0);

    // The item left the bus with the icon.
    EXPECT_EQ (watcher->activate (item, 1, 1), "org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST_F (TrayIconOnASessionBus, BusThreadSleepsWhileNothingHappensOnTheBus)
{
    auto icon = makeIcon();
    ASSERT_NE (icon, nullptr);
    const auto item = registeredItem();

    const auto before = busThreadWakeUps();
    ASSERT_TRUE (before.has_value());

    // A call wakes it: the count is one that moves.
    EXPECT_EQ (watcher->activate (item, 1, 1), "");
    // An empty optional compares less than any number, so if the thread had ended this would wait
    // in vain and fail rather than pass.
    ASSERT_TRUE (waitUntil ([&] { return busThreadWakeUps() > before; }));

    const auto idle = busThreadWakeUps();
    // A poll() with a timeout would show here: at 100 ms it would add about three wake-ups, while
    // the check allows none.
    pumpMessagesFor (300);
    EXPECT_EQ (busThreadWakeUps(), idle);

    icon->setToolTip ("Tip", {});
    // This wake-up starts inside the process, not on the bus: setToolTip has to rouse the sleeping
    // thread so that it sends the signal.
    EXPECT_TRUE (waitUntil ([&] { return busThreadWakeUps() > idle; }));
}

// A peer that calls GetAll by the thousand and never reads an answer: the bus daemon keeps what waits
// for it until its limit, then stops reading from the item. The item keeps no more than its own
// bound meanwhile, and answers again once that peer has gone.
TEST (TrayIconOnABusWithASlowPeer, KeepsNoMoreThanItsBoundForAPeerThatNeverReads)
{
    LogCapture log;
    // The daemon counts a message against its sender until it is delivered. With 64 * 64 * 4 =
    // 16384 bytes of pixels in each answer, some 61 undelivered ones reach the first limit and it
    // stops reading from the item. The other two are set high, above 64 MB of answers and 4000
    // open calls, so that neither cuts in first.
    PrivateSessionBus limitedBus ("  <limit name=\"max_incoming_bytes\">1000000</limit>\n"
                                  "  <limit name=\"max_outgoing_bytes\">200000000</limit>\n"
                                  "  <limit name=\"max_replies_per_connection\">100000</limit>\n");
    ASSERT_TRUE (limitedBus.isRunning());
    ScopedSessionBusAddress limitedAddress { limitedBus.getAddress() };
    FakeStatusNotifierWatcher watcher (limitedBus.getAddress());
    ASSERT_TRUE (watcher.isRunning());

    auto received = std::make_shared<Received>();
    TrayIcon::Callbacks callbacks;
    callbacks.onActivate = [received] (juce::Point<int> p) { received->note (received->activations, p); };
    auto icon = TrayIcon::create ({ "TestItem", "Test Item", "Hardware" }, makeImage (64, 64, juce::Colours::white), std::move (callbacks));
    ASSERT_NE (icon, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return ! watcher.getRegisteredItems().empty(); }));
    const auto item = watcher.getRegisteredItems().front();

    const auto residentBytes = []
    {
        // The line reads like "VmRSS: 12345 kB"; the number is parsed up to the blank, and times
        // 1024 gives bytes.
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
            if (line.startsWith ("VmRSS:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024;

        return juce::int64 (0);
    };

    // Taken with the icon already made, so the growth measured is what the flood of calls leaves
    // behind. The 16 MB allowed are a quarter of what keeping every answer would take.
    const auto before = residentBytes();

    // 4000 answers of 16 kB each: 64 MB if they were all kept.
    SlowBusPeer peer (limitedBus.getAddress());
    ASSERT_TRUE (peer.isConnected());
    peer.sendGetAllCalls (item, 4000, 11, 22);
    // The activation comes behind the GetAll calls, so its arrival shows that the item went on
    // reading all of them although it could not send.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! received->activations.empty(); }, 60000)) << "the item never took the last call";

    // AddressSanitizer keeps freed memory aside, so the process's size says nothing there.
   #if ! defined (__SANITIZE_ADDRESS__)
    EXPECT_LT (residentBytes() - before, juce::int64 (16) * 1024 * 1024);
   #else
    juce::ignoreUnused (before);
   #endif
    // One line for the whole blockage, not one for each dropped answer.
    EXPECT_EQ (log.countStartingWith ("Tray icon: the session bus takes nothing from us; answers are dropped"), 1);

    // A change meanwhile is kept, not dropped: the tray hears of it once the bus takes from us again.
    const auto signalsBefore = watcher.getSignalCount ("NewToolTip");
    icon->setToolTip ("Test Item", "changed while the bus was full");

    // With the peer gone its waiting answers are discarded, which brings the item back under the
    // daemon's limit.
    peer.disconnect();
    EXPECT_TRUE (waitUntil ([&] { return watcher.getSignalCount ("NewToolTip") > signalsBefore; }));
    EXPECT_EQ (watcher.getTextProperty (item, "Title"), std::optional<std::string> ("Test Item"));
}

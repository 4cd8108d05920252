/*
 * Runs the tray item against fake trays and checks which kind it picks, what icon it sends and how
 * its menu opens. The kind is settled when the taskbar is made: a status notifier where a watcher
 * runs on the session bus, else a window docked in an X11 tray, else none. A fake tray must
 * therefore run before makeTaskbar(). Clicks come in from outside, so the tests pump messages
 * until the menu shows, and dismiss it again before they go on.
 */
#include <gtest/gtest.h>

#include "device_server/app/TaskbarComponent.h"

#include "platform/DarkModeSetting.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/platform/FakeStatusNotifierWatcher.h"
#include "tests/support/platform/FakeX11Tray.h"
#include "tests/support/platform/PrivateSessionBus.h"
#include "tests/support/platform/ScopedSessionBusAddress.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace tavra::test;

namespace
{
    // Makes itself the current setting for as long as it lives. The destructor sets null and not
    // the setting from before, so two of these must not overlap: the end of the inner one would
    // also switch off the outer one.
    struct FixedDarkMode : tavra::platform::DarkModeSetting
    {
        explicit FixedDarkMode (bool d) : dark (d)    { set (this); }
        ~FixedDarkMode() override                     { set (nullptr); }
        bool isDarkModeActive() const override        { return dark; }
        bool dark;
    };

    class TaskbarOnADesktop : public testing::Test
    {
    protected:
        void SetUp() override    { ASSERT_TRUE (bus.isRunning()); }

        std::unique_ptr<TaskbarComponent> makeTaskbar()
        {
            return std::make_unique<TaskbarComponent> (menu, [] {}, [] {});
        }

        /** The bus name of the one item that registered. */
        std::string registeredItem (FakeStatusNotifierWatcher& watcher)
        {
            // EXPECT and not ASSERT, since an ASSERT returns without a value and this method has
            // to return one. After a timeout the list is empty, and the check below gives an empty
            // name instead of calling front() on it.
            EXPECT_TRUE (waitUntil ([&] { return ! watcher.getRegisteredItems().empty(); }));
            auto items = watcher.getRegisteredItems();
            return items.empty() ? std::string() : items.front();
        }

        TrayMenu menu;
        // The bus comes before the address that is read from it. Members are destroyed in reverse,
        // so the address is given up while its bus still exists.
        PrivateSessionBus bus;
        ScopedSessionBusAddress address { bus.getAddress() };
    };
}

TEST_F (TaskbarOnADesktop, UsesTheStatusNotifierTrayWithNoWindowUntilAClickOpensTheMenuThere)
{
    FakeStatusNotifierWatcher watcher (bus.getAddress());
    ASSERT_TRUE (watcher.isRunning());
    auto taskbar = makeTaskbar();
    ASSERT_EQ (taskbar->getKind(), TaskbarComponent::Kind::statusNotifier);
    const auto item = registeredItem (watcher);
    EXPECT_EQ (watcher.getTextProperty (item, "Title"), std::optional<std::string> (TaskbarComponent::tooltip));

    // Both calls have to open the same menu. The one taskbar serves both passes, so each pass must
    // leave no window behind for the next one's check at rest.
    for (const auto* method : { "Activate", "ContextMenu" })
    {
        // At rest: no window, and nothing waits to open a menu.
        EXPECT_EQ (juce::ComponentPeer::getNumPeers(), 0);
        EXPECT_FALSE (taskbar->isWaitingToOpenMenu());

        EXPECT_EQ (watcher.call (item, FakeStatusNotifierWatcher::itemInterface, method, { 300, 200 }), "") << method;
        ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << method;
        auto* menuWindow = juce::Component::getCurrentlyModalComponent();
        // The position sent with the call must reach the menu: less than 8 pixels from (300, 200)
        // is near enough.
        EXPECT_LT (menuWindow->getScreenPosition().getDistanceFrom ({ 300, 200 }), 8) << method;

        // A menu that its program does not hold in the foreground closes at once; this one stays.
        pumpMessagesFor (200);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), menuWindow) << method;

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pumpMessagesUntil ([] { return juce::ComponentPeer::getNumPeers() == 0; })) << method;
    }
}

TEST_F (TaskbarOnADesktop, TheStatusNotifierIconFollowsDarkMode)
{
    FakeStatusNotifierWatcher watcher (bus.getAddress());
    ASSERT_TRUE (watcher.isRunning());

    for (const bool dark : { false, true })
    {
        FixedDarkMode mode (dark);
        // The one watcher sees the items of both passes. The new item is known by the count going
        // up by one, and is read as the last entry.
        const auto registered = watcher.getRegisteredItems().size();
        auto taskbar = makeTaskbar();
        ASSERT_TRUE (waitUntil ([&] { return watcher.getRegisteredItems().size() == registered + 1; }));
        const auto pixmaps = watcher.getIconPixmapsFromGetAll (watcher.getRegisteredItems().back());
        ASSERT_TRUE (pixmaps.has_value() && pixmaps->size() == 1);

        const auto expected = TaskbarComponent::createIcon (dark).getPixelAt (2, 16);
        const auto& argb = pixmaps->front().argb;
        // Pixel (2, 16) of an icon 32 pixels wide, four bytes each: (16 * 32 + 2) * 4 = 2056. The
        // bytes run alpha, red, green, blue, while juce::Colour takes alpha last, hence the order
        // in the next line.
        const auto at = (size_t) (16 * 32 + 2) * 4;
        EXPECT_EQ (juce::Colour (argb[at + 1], argb[at + 2], argb[at + 3], argb[at]), expected) << dark;
        // The icon is light in dark mode and dark otherwise. Without this, one icon used for both
        // modes would pass the comparison above.
        EXPECT_EQ (expected.getBrightness() > 0.5f, dark);
    }
}

// One test for both, since the display's tray selection is shared by every test program running at once.
TEST_F (TaskbarOnADesktop, WithoutAStatusNotifierTrayDocksAWindowOfItsOwnWhereAnX11TrayRunsAndElseHasNone)
{
    {
        // The capture has to exist before the taskbar, which logs the missing tray while it is
        // made. The block ends both before the X11 tray starts.
        LogCapture log;
        auto taskbar = makeTaskbar();
        EXPECT_EQ (taskbar->getKind(), TaskbarComponent::Kind::none);
        EXPECT_EQ (juce::ComponentPeer::getNumPeers(), 0);
        EXPECT_EQ (log.count (TaskbarComponent::noTrayLogLine), 1);
    }

    FakeX11Tray tray;
    ASSERT_TRUE (tray.isRunning());
    auto taskbar = makeTaskbar();
    EXPECT_EQ (taskbar->getKind(), TaskbarComponent::Kind::x11Tray);

    std::vector<unsigned long> docked;
    // Docking needs both sides to act, so each pass pumps the taskbar's messages and lets the tray
    // handle its own events.
    ASSERT_TRUE (pumpMessagesUntil ([&] { docked = tray.processEvents(); return ! docked.empty(); }));

    // No JUCE window and nothing waiting while it rests; a click opens the menu, which stays.
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), 0);
    EXPECT_FALSE (taskbar->isWaitingToOpenMenu());

    tray.click (docked.front(), 1);
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    auto* menuWindow = juce::Component::getCurrentlyModalComponent();
    pumpMessagesFor (200);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), menuWindow);

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::ComponentPeer::getNumPeers() == 0; }));
}

// A peer on the session bus floods the item with clicks: the tray opens one menu, and only once it
// has closed does a click open the next.
TEST_F (TaskbarOnADesktop, AFloodOfClicksOpensOneMenuAtATime)
{
    FakeStatusNotifierWatcher watcher (bus.getAddress());
    ASSERT_TRUE (watcher.isRunning());
    auto taskbar = makeTaskbar();
    ASSERT_EQ (taskbar->getKind(), TaskbarComponent::Kind::statusNotifier);
    const auto item = registeredItem (watcher);

    int mostWindows = 0;
    // Keeps the highest number of windows seen at any sample, so a second menu counts even if it
    // is gone by the end.
    const auto countWindows = [&] { mostWindows = juce::jmax (mostWindows, juce::ComponentPeer::getNumPeers()); };

    for (int i = 0; i < 300; ++i)
    {
        watcher.postActivate (item, 300 + i % 7, 200);

        // Ten clicks go out before each 5 ms of message loop, 30 times in all, so that clicks also
        // come in while a menu is opening or open.
        if (i % 10 == 9)
        {
            pumpMessagesFor (5);
            countWindows();
        }
    }

    EXPECT_EQ (watcher.call (item, FakeStatusNotifierWatcher::itemInterface, "ContextMenu", { 300, 200 }), "");
    // The final count must be exactly 1, so the test makes sure that a menu does open, and samples
    // the windows in every pass of the wait.
    ASSERT_TRUE (pumpMessagesUntil ([&] { countWindows(); return taskbar->isMenuOpen(); }));
    pumpMessagesFor (200);
    countWindows();
    EXPECT_EQ (mostWindows, 1);

    juce::PopupMenu::dismissAllActiveMenus();
    // Waits for the flag as well as the window, since a click made while the menu still counts as
    // open would open nothing.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return juce::ComponentPeer::getNumPeers() == 0 && ! taskbar->isMenuOpen(); }));

    // Closed, the menu opens again at the next click.
    EXPECT_EQ (watcher.activate (item, 300, 200), "");
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::ComponentPeer::getNumPeers() == 1; }));
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::ComponentPeer::getNumPeers() == 0; }));
}

/*
 * Docks an X11 tray icon in a fake tray and follows it from creation to the end of its thread. The
 * tray handles its X events when processEvents is called, and clicks come back through the icon's
 * thread to the message thread, so waiting for docking has to do both. The idle check reads the
 * kernel's context switch counters for that thread, found by its name.
 */
#include "platform/X11TrayIcon.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/platform/FakeX11Tray.h"

#include <gtest/gtest.h>

#include <optional>

using tavra::platform::X11TrayIcon;
using tavra::test::FakeX11Tray;
using tavra::test::pumpMessagesUntil;

namespace
{
    juce::Image makeIcon()
    {
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        // The Graphics is a temporary and ends with this statement, so the drawing is finished
        // before the image is returned.
        juce::Graphics (image).fillAll (juce::Colours::white);
        return image;
    }

    /** Wake-ups (context switches) of this process's icon thread, or nothing when it does not run. */
    std::optional<long long> iconThreadWakeups()
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != X11TrayIcon::threadName)
                continue;

            long long n = 0;

            // Both kinds are summed, so a switch forced by a loaded machine counts too; the idle
            // check allows for that.
            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
                    n += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

            return n;
        }

        return std::nullopt;
    }
}

TEST (X11TrayIcon, WithoutAnX11TrayThereIsNoIcon)
{
    EXPECT_EQ (X11TrayIcon::create ({ "id", "title" }, makeIcon(), {}), nullptr);
}

TEST (X11TrayIcon, DocksInTheTrayReportsClicksOnTheMessageThreadAndSleepsWhileIdle)
{
    FakeX11Tray tray;
    ASSERT_TRUE (tray.isRunning()) << "no display for an X11 tray";

    std::optional<juce::Point<int>> activated, menu;
    tavra::platform::TrayIcon::Callbacks callbacks;
    // The callbacks refer to locals declared before the icon, which therefore outlive it.
    callbacks.onActivate = [&] (juce::Point<int> p) { EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread()); activated = p; };
    callbacks.onContextMenu = [&] (juce::Point<int> p) { menu = p; };

    auto icon = X11TrayIcon::create ({ "id", "title" }, makeIcon(), std::move (callbacks));
    ASSERT_NE (icon, nullptr);

    std::vector<unsigned long> docked;
    ASSERT_TRUE (pumpMessagesUntil ([&] { docked = tray.processEvents(); return ! docked.empty(); }));
    ASSERT_EQ (docked.size(), 1u);
    EXPECT_EQ (tray.getXEmbedInfo (docked[0]), (std::vector<long> { 0, 1 })) << "XEmbed version 0, mapped";

    tray.click (docked[0], 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return activated.has_value(); }));
    EXPECT_EQ (*activated, juce::Point<int> (111, 11));

    // Button 3 is the right button in X11, button 1 above the left one.
    tray.click (docked[0], 3);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return menu.has_value(); }));

    // Nothing happens on the display: the icon's thread sleeps (a look at the counters now and then,
    // so that one stray wake-up of a loaded machine does not decide).
    icon->setIcon (makeIcon());
    // Lets the work that setIcon caused settle before the first count is taken.
    tavra::test::pumpMessagesFor (300);
    const auto before = iconThreadWakeups();
    ASSERT_TRUE (before.has_value());
    tavra::test::pumpMessagesFor (1000);
    const auto after = iconThreadWakeups();
    ASSERT_TRUE (after.has_value());
    // A thread that polled every 100 ms would add about ten.
    EXPECT_LE (*after - *before, 2) << "wake-ups of an idle icon in a second";

    icon.reset();
    EXPECT_FALSE (iconThreadWakeups().has_value()) << "its thread ends with it";
}

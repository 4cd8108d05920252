// The windows' menu bars clicked through the X server as a user clicks them: on the middle of each title's
// drawn letters, as the screen shows them.

#include "control_app/shell/EqWindow.h"
#include "control_app/shell/MainWindow.h"
#include "control_app/shell/WindowManager.h"
#include "tests/control_app/shell/OfflineShellTest.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/e2e/DisplayInput.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    /** Whether a menu bar of the model has a menu open, as the bar tells its model. */
    struct MenuBarActivity : juce::MenuBarModel::Listener
    {
        explicit MenuBarActivity (juce::MenuBarModel& m) : model (m)   { model.addListener (this); }
        ~MenuBarActivity() override                                    { model.removeListener (this); }

        void menuBarItemsChanged (juce::MenuBarModel*) override {}
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        void menuBarActivated (juce::MenuBarModel*, bool isActive) override   { active = isActive; }

        juce::MenuBarModel& model;
        bool active = false;
    };

    struct MenuBarClicks : OfflineShellTest
    {
        MenuBarClicks()
        {
            windows = std::make_unique<WindowManager> ("TAVRA Control", deviceClient, controller, meterClient, commands);
            windows->requestQuit = [] {};
            windows->setDevice (fixture.device, fixture.service);
        }

        ~MenuBarClicks() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            windows.reset();
        }

        /** The columns of the bar, relative to it, where each title's letters are drawn on the screen: runs
            of pixels that differ from the bar's empty right end, a run ending at a gap wider than a space.
        */
        std::vector<juce::Range<int>> drawnTitles (juce::Component& bar) const
        {
            const auto inWindow = bar.getTopLevelComponent()->getLocalArea (&bar, bar.getLocalBounds());
            const auto pixels = barPixels (bar);
            std::vector<juce::Range<int>> titles;

            if (pixels.empty())
                return titles;

            const auto width = inWindow.getWidth();
            const auto empty = pixels[(size_t) width - 1];
            constexpr int widestGapInATitle = 8;

            for (int x = 0; x < width; ++x)
            {
                bool inked = false;

                for (int y = 0; y < inWindow.getHeight() && ! inked; ++y)
                    inked = pixels[(size_t) (y * width + x)] != empty;

                if (! inked)
                    continue;

                if (titles.empty() || x - titles.back().getEnd() > widestGapInATitle)
                    titles.push_back ({ x, x + 1 });
                else
                    titles.back().setEnd (x + 1);
            }

            return titles;
        }

        /** The bar as the screen shows it. */
        std::vector<std::uint32_t> barPixels (juce::Component& bar) const
        {
            const auto inWindow = bar.getTopLevelComponent()->getLocalArea (&bar, bar.getLocalBounds());
            return display.capture (windowArea (bar), inWindow.getX(), inWindow.getY(), inWindow.getWidth(), inWindow.getHeight());
        }

        static unsigned long windowOf (juce::Component& c)
        {
            return (unsigned long) (juce::pointer_sized_uint) c.getTopLevelComponent()->getPeer()->getNativeHandle();
        }

        DisplayInput::Area windowArea (juce::Component& c) const
        {
            return display.areaOf (windowOf (c)).value_or (DisplayInput::Area {});
        }

        /** The menu window on the screen, if one is. */
        static juce::Component* shownMenu()
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
                    return c;

            return nullptr;
        }

        /** Clicks each drawn title's middle and expects the menu that opens to be that title's: below it. */
        void expectEachTitleOpensItsOwnMenu (juce::Component& window, juce::MenuBarComponent& bar)
        {
            MenuBarActivity activity (*bar.getModel());
            window.toFront (true);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing() && display.areaOf (windowOf (window)).has_value(); }));
            const auto area = windowArea (window);
            display.raise (area);
            // The pointer rests below the bar, so that no title is lit by it.
            const auto rest = bar.localPointToGlobal (juce::Point<int> (bar.getWidth() / 2, bar.getHeight() + 40));
            display.moveTo (rest.x, rest.y);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return drawnTitles (bar).size() == (size_t) bar.getNumChildComponents(); }))
                << drawnTitles (bar).size() << " titles drawn";

            const auto titles = drawnTitles (bar);

            for (size_t i = 0; i < titles.size(); ++i)
            {
                auto* item = bar.getChildComponent ((int) i);
                const auto middle = bar.localPointToGlobal (juce::Point<int> (titles[i].getStart() + titles[i].getLength() / 2, bar.getHeight() / 2));
                display.click (middle.x, middle.y);
                ASSERT_TRUE (pumpMessagesUntil ([] { return shownMenu() != nullptr; })) << "title " << i << " opened no menu";
                EXPECT_EQ (shownMenu()->getScreenX(), item->getScreenX()) << "clicked title " << i << " drawn at "
                    << titles[i].getStart() << ".." << titles[i].getEnd() << ", its hit area " << item->getBounds().toString();
                juce::PopupMenu::dismissAllActiveMenus();
                // A click opens a menu only once the bar has let the last one go.
                ASSERT_TRUE (pumpMessagesUntil ([&] { return shownMenu() == nullptr && ! activity.active; }));
            }
        }

        DisplayInput display;
        std::unique_ptr<WindowManager> windows;
    };
}

TEST_F (MenuBarClicks, EachTitleOfTheMainAndEqWindowsOpensItsOwnMenuInBothSchemes)
{
    ASSERT_TRUE (display.isUsable());

    for (bool light : { false, true })
    {
        if (windows->isLightTheme() != light)
            windows->toggleTheme();

        SCOPED_TRACE (light ? "light" : "dark");
        auto* main = dynamic_cast<UI::MainWindow*> (windows->getOpenWindow (WindowManager::mainWindowId));
        ASSERT_NE (main, nullptr);
        expectEachTitleOpensItsOwnMenu (*main, dynamic_cast<juce::MenuBarComponent&> (*main->getMenuBarComponent()));

        windows->openWindow (WindowManager::eqWindowId);
        auto* eq = dynamic_cast<EqWindow*> (windows->getOpenWindow (WindowManager::eqWindowId));
        ASSERT_NE (eq, nullptr);
        expectEachTitleOpensItsOwnMenu (*eq, *eq->getPanel().getMenuBarComponent());
    }
}

/*
 * Sends mouse events through the window peer of a GroupsPanel bound to the fixture device, and
 * learns whether a paste menu opened by dismissing the active menus. The panel is bound, sized and
 * put on the desktop before a test body runs, because a component has a peer of its own to click
 * only there. Teardown closes leftover menus and pumps their messages while the panel and the
 * clipboard still exist.
 */
#include "control_app/panels/groups/GroupsPanel.h"
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "tests/control_app/panels/groups/GroupsTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tavra::test::groups;

namespace
{
    /** The panel on the desktop, pressed by mouse events as the window system delivers them. */
    class GroupsPanelOnScreen : public ::testing::Test
    {
    protected:
        GroupsPanelOnScreen()
        {
            panel.setModel (roomCorrectionOf (fixture), outputsOf (fixture), fixture.service, &clipboard);
            panel.setBounds (0, 0, 300, 200);
            panel.addToDesktop (0);
            panel.setVisible (true);
        }

        ~GroupsPanelOnScreen() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            tavra::test::pumpPostedMessages();
        }

        void rightClick (juce::Point<int> position)
        {
            ASSERT_NE (panel.getPeer(), nullptr);

            // A click takes two events: the right button down, then no button at all, which the
            // peer takes as the release.
            for (auto modifiers : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), juce::ModifierKeys() })
                panel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), modifiers,
                                                   juce::MouseInputSource::defaultPressure,
                                                   juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        }

        BoundFixture bound;
        tavra::test::FixtureDevice& fixture = bound.device;
        EqClipboard clipboard;
        GroupsPanel panel;
    };
}

TEST_F (GroupsPanelOnScreen, ARightClickOnARowsNameOpensThePasteMenuButOneBetweenRowsDoesNot)
{
    const auto& label = panel.getRow (1)->getNameLabel();
    // Row 1 spans y 67 to 92 and row 2 starts at 95, so this point at y 93 lies in the gap.
    const auto between = panel.getRow (1)->getBounds().getBottomLeft().translated (10, 1);

    rightClick (between);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    rightClick (label.getScreenBounds().getCentre() - panel.getScreenPosition());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (GroupsPanelOnScreen, DismissingThePasteMenuPastesNothing)
{
    setValue (outputOf (fixture, 1), parameterNames::trim, -5.0);
    clipboard.copyOutput (outputOf (fixture, 1));

    rightClick (panel.getRow (4)->getBounds().getCentre());
    ASSERT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu reports its dismissal by message; without pumping, the trim would be read before
    // the callback could run.
    ASSERT_TRUE (tavra::test::pumpPostedMessages());

    EXPECT_EQ ((double) valueOf (outputOf (fixture, 4), parameterNames::trim), 0.0);
}

/*
 * Checks that a combo box is filled and set from a parameter found by name, and is emptied and cut
 * off when that parameter leaves the tree.
 */
#include "control_app/widgets/ParameterComboBoxAttachment.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

TEST (ParameterComboBoxAttachment, BindsTheBoxToTheNamedParameter)
{
    auto fixture = loadFixtureDevice();
    ParameterComboBox box;
    ParameterComboBoxAttachment attachment (box, fixture.state, "SR", fixture.service);

    EXPECT_TRUE (attachment.isBound());
    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getText(), "48kHz");
}

TEST (ParameterComboBoxAttachment, LetsGoWhenItsParameterLeavesTheTree)
{
    for (const auto& departure : departures())
    {
        auto fixture = loadFixtureDevice();
        auto rate = shared::tree::findParameter (fixture.state, "SR");
        ParameterComboBox box;
        ParameterComboBoxAttachment attachment (box, fixture.state, "SR", fixture.service);

        departure.leave (fixture, rate);
        // Runs whatever messages the departure posted, so that late updates of the box are covered
        // by the checks below.
        ASSERT_TRUE (pumpPostedMessages());

        EXPECT_FALSE (attachment.isBound()) << departure.what;
        EXPECT_EQ (box.getNumItems(), 0) << departure.what;
        EXPECT_EQ (box.getText(), "") << departure.what;

        // 96000 was among the box's choices while it was bound, so a link still in place would
        // select it.
        rate.setProperty (shared::treeIds::value, 96000, nullptr);
        EXPECT_EQ (box.getSelectedId(), 0) << departure.what;
        EXPECT_EQ (rate[shared::treeIds::value], juce::var (96000)) << departure.what;
    }
}

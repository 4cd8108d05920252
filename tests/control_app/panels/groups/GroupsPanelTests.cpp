/*
 * Binds a GroupsPanel to the fixture device without a window and checks which rows it builds from
 * the outputs' group ids, where it places them and what a paste writes. A test edits the device
 * tree first and calls bindPanel afterwards, since the checks read the rows that setModel built.
 * Pastes go from output 1 through the clipboard to row 4, whose member is output 4, and are read
 * back as that output's trim.
 */
#include "control_app/panels/groups/GroupsPanel.h"
#include "control_app/widgets/ParameterNames.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "tests/control_app/panels/groups/GroupsTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tavra::test::groups;
namespace names = parameterNames;

namespace
{
    class GroupsPanelTest : public ::testing::Test
    {
    protected:
        BoundFixture bound;
        tavra::test::FixtureDevice& fixture = bound.device;
        // Held by pointer so that a test can delete it while the panel lives on; declared before
        // the panel, so at teardown it goes after it.
        std::unique_ptr<EqClipboard> clipboard = std::make_unique<EqClipboard>();
        GroupsPanel panel;

        void bindPanel()
        {
            panel.setModel (roomCorrectionOf (fixture), outputsOf (fixture), fixture.service, clipboard.get());
        }

        juce::StringArray rowNames() const
        {
            juce::StringArray texts;

            for (int i = 0; i < panel.getNumRows(); ++i)
                texts.add (panel.getRow (i)->getNameLabel().getText());

            return texts;
        }

        // Takes a var because the property may hold one int or an array, and the two can differ in
        // effect: a bare 5 forms no row, [5] does.
        void setGroups (int outputIndex, const juce::var& groups)
        {
            outputOf (fixture, outputIndex).setProperty (ids::groupIndex, groups, nullptr);
        }

        /** Output 1 copied with a trim of its own; its crossover too. */
        void copyOutputOneWithTrim (double trim)
        {
            setValue (outputOf (fixture, 1), names::trim, trim);
            clipboard->copyOutput (outputOf (fixture, 1));
            clipboard->copyChannel (channelOf (fixture, 1));
        }
    };

    juce::var groupArray (std::initializer_list<int> ids)
    {
        juce::Array<juce::var> values;

        for (auto id : ids)
            values.add (id);

        return values;
    }
}

TEST_F (GroupsPanelTest, ShowsTheFixturesGroupsInTheirDisplayOrder)
{
    bindPanel();

    EXPECT_EQ (rowNames(), juce::StringArray ({ "HEIGHTS", "SIDES", "FRONTS", "STEREO", "SUBS" }));
    // An output may belong to several groups: 1 and 2 are in both group 2 and group 4.
    EXPECT_EQ (panel.getMembership().at (2), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (panel.getMembership().at (4), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (panel.getMembership().at (0), (std::vector<int> { 11, 12, 13, 14, 15, 16 }));
    EXPECT_EQ (panel.getName(), "GroupsPanel");
    EXPECT_EQ (panel.getText(), "SPEAKER GROUPS");
}

TEST_F (GroupsPanelTest, FormsRowsFromOneIdOrSeveralButNeverFromTheMasterOrASingleNoGroup)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::StringArray rows;
    };

    // Output 4 is the sole member of SUBS, so taking it out removes that row. The master case also
    // puts output 0 into group 3; SUBS still stays away, which shows that output 0 does not count.
    const Case cases[] = {
        { "a side speaker also in the stereo pair", [this] { setGroups (5, groupArray ({ 1, 4 })); },
          { "HEIGHTS", "SIDES", "FRONTS", "STEREO", "SUBS" } },
        { "a single 5 is no group", [this] { setGroups (4, 5); }, { "HEIGHTS", "SIDES", "FRONTS", "STEREO" } },
        { "[5] forms the last row", [this] { setGroups (4, groupArray ({ 5 })); },
          { "HEIGHTS", "SIDES", "FRONTS", "STEREO", "NO GROUP" } },
        { "the master in a group", [this] { setGroups (0, groupArray ({ 3 })); setGroups (4, 5); },
          { "HEIGHTS", "SIDES", "FRONTS", "STEREO" } },
        { "an output without groups", [this] { outputOf (fixture, 4).removeProperty (ids::groupIndex, nullptr); },
          { "HEIGHTS", "SIDES", "FRONTS", "STEREO" } },
    };

    for (const auto& c : cases)
    {
        // Reloads the device so that one case's edit does not carry over into the next.
        fixture = tavra::test::loadFixtureDevice();
        c.change();
        bindPanel();
        EXPECT_EQ (rowNames(), c.rows) << c.what;
    }

    fixture = tavra::test::loadFixtureDevice();
    setGroups (5, groupArray ({ 1, 4 }));
    bindPanel();
    EXPECT_EQ (panel.getMembership().at (1).front(), 5);
    EXPECT_EQ (panel.getMembership().at (4), (std::vector<int> { 1, 2, 5 }));
}

TEST_F (GroupsPanelTest, LaysItsRowsOutBelowTheCaptionFromTheTop)
{
    bindPanel();
    // At this size the pitch is 28, a height of 25 plus the margin of 3, so row 4 starts at 39 +
    // 112 = 151 and ends at 176, inside the area that ends at 186.
    panel.setBounds (0, 0, 300, 200);

    // The rows' area: (20, 36, 260, 150); each row 25 high below a margin of 3.
    for (int i = 0; i < panel.getNumRows(); ++i)
        EXPECT_EQ (panel.getRow (i)->getBounds(), juce::Rectangle<int> (20, 39 + 28 * i, 260, 25)) << i;
}

TEST_F (GroupsPanelTest, FindsTheRowOfARightClickOnItsPartsButNotBetweenRows)
{
    bindPanel();
    auto* row = panel.getRow (1);

    EXPECT_EQ (GroupsPanel::findRowForPress (&row->getNameLabel()), row);
    EXPECT_EQ (GroupsPanel::findRowForPress (&row->getMuteButton()), row);
    EXPECT_EQ (GroupsPanel::findRowForPress (row), row);
    // The panel lies outside its rows, so a press on it finds none.
    EXPECT_EQ (GroupsPanel::findRowForPress (&panel), nullptr);
}

TEST_F (GroupsPanelTest, PastesTheChosenMenuItemIntoTheRowsMembers)
{
    bindPanel();
    copyOutputOneWithTrim (-5.0);
    auto* subs = panel.getRow (4);
    ASSERT_EQ (subs->getGroupId(), 3);

    // JUCE passes 0 when a menu closes without a choice; the ids used below are PasteType values.
    panel.makePasteMenuCallback (*subs) (0);   // dismissed
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 4), names::trim), 0.0);

    panel.makePasteMenuCallback (*subs) (static_cast<int> (EqClipboard::PasteType::trim));
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 4), names::trim), -5.0);
}

// The rows used to keep the clipboard and undo histories of a device that was unplugged: a paste chosen from
// a menu that was still open then used a deleted clipboard.
TEST_F (GroupsPanelTest, AnUnpluggedDeviceClearsTheRowsSoALatePasteWritesNothing)
{
    bindPanel();
    copyOutputOneWithTrim (-5.0);
    // Made while the row is alive and called once the row is gone, as when the menu outlives the
    // device.
    auto pasteChosen = panel.makePasteMenuCallback (*panel.getRow (4));

    panel.setModel ({}, {}, nullptr, nullptr);
    clipboard.reset();
    UndoManagerRegistry::getInstance()->setState ({});

    EXPECT_EQ (panel.getNumRows(), 0);
    EXPECT_TRUE (panel.getMembership().empty());

    pasteChosen (static_cast<int> (EqClipboard::PasteType::all));
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 4), names::trim), 0.0);

    // Bound again, the panel pastes once more.
    clipboard = std::make_unique<EqClipboard>();
    // The registry was emptied above, so the histories come back before the panel binds, the same
    // order as in BoundFixture.
    UndoManagerRegistry::getInstance()->setState (fixture.device);
    bindPanel();
    copyOutputOneWithTrim (-5.0);
    panel.makePasteMenuCallback (*panel.getRow (4)) (static_cast<int> (EqClipboard::PasteType::all));
    EXPECT_EQ ((double) valueOf (outputOf (fixture, 4), names::trim), -5.0);
}

TEST_F (GroupsPanelTest, ARowNotYetReboundWritesThroughTheHistoryItWasBuiltWith)
{
    bindPanel();
    copyOutputOneWithTrim (-5.0);
    auto* subs = panel.getRow (4);

    UndoManagerRegistry::deleteInstance();   // as at the next binding, before the panel is rebound
    // The registry's instance is gone, so this write depends on the history the row obtained at
    // binding.
    subs->pasteToGroup (static_cast<int> (EqClipboard::PasteType::trim));

    EXPECT_EQ ((double) valueOf (outputOf (fixture, 4), names::trim), -5.0);
}

/*
 * Checks a combo box that lists the entries of a parameter's lookup table and keeps its selection
 * in step with the tree node. An item's id is its value plus one, because JUCE uses id 0 for no
 * selection. Node changes reach the box within the call, while a user's choice arrives through the
 * message loop, so the tests pump messages before they look at the node. Binding, clearing and
 * rebinding must not write to the node on their own.
 */
#include "control_app/widgets/ParameterComboBox.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

namespace
{
    /** The surround function-key mode: a lookup table of 0, 1, 2, 4 and 5, with no 3. */
    struct FunctionKey
    {
        // Must stay declared before the mode, whose initialiser searches this fixture's state.
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree mode = shared::tree::findParameter (fixture.state, "FnKeyModeSurnd");

        juce::var value() const   { return mode[shared::treeIds::value]; }
    };

    // Collects ids and texts together, so one comparison covers the order, the count and the
    // pairing of the items.
    std::vector<std::pair<int, juce::String>> itemsOf (const juce::ComboBox& box)
    {
        std::vector<std::pair<int, juce::String>> items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.emplace_back (box.getItemId (i), box.getItemText (i));

        return items;
    }
}

TEST (ParameterComboBox, ListsTheLookupTableWithIdsOfValuePlusOne)
{
    using Items = std::vector<std::pair<int, juce::String>>;
    FunctionKey f;
    ParameterComboBox box (f.mode, f.fixture.service);
    // The table has no 3, so id 4 is absent: ids follow the values and not the positions in the
    // list.
    EXPECT_EQ (itemsOf (box), (Items { { 1, "MONO" }, { 2, "DIM" }, { 3, "POLARITY" }, { 5, "REFERENCE VOLUME" }, { 6, "INPUT SOURCE" } }));

    ParameterComboBox rates (shared::tree::findParameter (f.fixture.state, "SR"), f.fixture.service);
    EXPECT_EQ (itemsOf (rates), (Items { { 44101, "44.1kHz" }, { 48001, "48kHz" }, { 88201, "88.2kHz" }, { 96001, "96kHz" } }));
    EXPECT_EQ (rates.getSelectedId(), 48001);
    EXPECT_EQ (rates.getText(), "48kHz");
}

TEST (ParameterComboBox, ChoosingAnItemWritesItsValue)
{
    FunctionKey f;
    ParameterComboBox box (f.mode, f.fixture.service);
    // Lets messages posted by the binding run first, so the next line can tell that binding wrote
    // nothing.
    ASSERT_TRUE (pumpPostedMessages());
    ASSERT_EQ (f.value(), juce::var (0));

    // Id 5 stands for the value 4. The default notification is asynchronous, so the write follows
    // once messages are pumped.
    box.setSelectedId (5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return f.value() == juce::var (4); }));
    // Comparing two juce::var objects converts between number types, so the type needs its own
    // check.
    EXPECT_TRUE (f.value().isInt());
    EXPECT_EQ (box.getText(), "REFERENCE VOLUME");
}

TEST (ParameterComboBox, FollowsTheNode)
{
    FunctionKey f;
    ParameterComboBox box (f.mode, f.fixture.service);

    for (const auto& [value, text] : std::vector<std::pair<int, juce::String>> { { 2, "POLARITY" }, { 5, "INPUT SOURCE" }, { 0, "MONO" } })
    {
        f.mode.setProperty (shared::treeIds::value, value, nullptr);
        EXPECT_EQ (box.getSelectedId(), value + 1);
        EXPECT_EQ (box.getText(), text);
    }
}

TEST (ParameterComboBox, AValueOutsideTheTableSelectsNothingAndIsNotWrittenBack)
{
    // 3 falls in the table's gap, -1 would turn into id 0, and 9 lies above the last entry.
    for (const auto value : { 3, -1, 9 })
    {
        FunctionKey f;
        f.mode.setProperty (shared::treeIds::value, value, nullptr);
        ParameterComboBox box (f.mode, f.fixture.service);
        ASSERT_TRUE (pumpPostedMessages());

        EXPECT_EQ (box.getSelectedId(), 0) << value;
        EXPECT_EQ (box.getText(), "") << value;
        EXPECT_EQ (f.value(), juce::var (value)) << value;

        // Once the user picks an item, it is written.
        box.setSelectedId (2);
        // Id 2 is the value 1, which now replaces the value outside the table.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return f.value() == juce::var (1); })) << value;
    }
}

TEST (ParameterComboBox, ListsNothingWithoutAModelOrANode)
{
    FunctionKey f;
    // Replaces the key with one for which the service has no model.
    f.mode.setProperty (shared::treeIds::key, 123456, nullptr);
    ParameterComboBox withoutModel (f.mode, f.fixture.service);
    EXPECT_EQ (withoutModel.getNumItems(), 0);

    ParameterComboBox withoutNode (juce::ValueTree(), f.fixture.service);
    EXPECT_EQ (withoutNode.getNumItems(), 0);

    // A range model is no table.
    ParameterComboBox overARange (shared::tree::findParameter (f.fixture.state, "CurProfile"), f.fixture.service);
    EXPECT_EQ (overARange.getNumItems(), 0);
}

TEST (ParameterComboBox, ClearingEmptiesItAndLetsTheNodeGo)
{
    FunctionKey f;
    ParameterComboBox box (f.mode, f.fixture.service);
    box.clearParameter();
    ASSERT_TRUE (pumpPostedMessages());

    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getSelectedId(), 0);
    // Emptying the box changes its selection too, and that change must not reach the node.
    EXPECT_EQ (f.value(), juce::var (0));

    f.mode.setProperty (shared::treeIds::value, 2, nullptr);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_FALSE (box.getParameter().isValid());
}

TEST (ParameterComboBox, RebindingReplacesItemsAndNode)
{
    FunctionKey f;
    const auto rate = shared::tree::findParameter (f.fixture.state, "SR");
    ParameterComboBox box (f.mode, f.fixture.service);
    // The second binding is made without clearing the first.
    box.setParameter (rate, f.fixture.service);
    ASSERT_TRUE (pumpPostedMessages());

    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getSelectedId(), 48001);

    // The old node would select id 3 if the box still followed it.
    f.mode.setProperty (shared::treeIds::value, 2, nullptr);
    EXPECT_EQ (box.getSelectedId(), 48001);

    box.setSelectedId (96001);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rate[shared::treeIds::value] == juce::var (96000); }));
    // The choice went to the new node alone; the old one keeps the 2 written above.
    EXPECT_EQ (f.value(), juce::var (2));
}

/*
 * Checks how the profile list shows, selects, moves, renames and saves its tiles, with no real
 * device behind it. The panel tests build a BoundPanel over a fixture device's value tree, then
 * act on a tile or write a value as the device would. Listeners react inside the write, so results
 * are checked straight away; only a triggered button click needs its message pumped. A recall
 * shows as CurProfile, a move as profileIndex, and requests to the device as recorded command ids.
 * The list model is tested by itself on a few hand-made entries.
 */
#include "control_app/panels/profiles/ProfileAccessibilityHandler.h"
#include "control_app/panels/profiles/ProfilesListModel.h"
#include "tests/control_app/panels/profiles/ProfilesTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::profiles;

namespace
{
    // The description stays empty, so a target has to recognise a tile by the source component
    // alone.
    juce::DragAndDropTarget::SourceDetails dropOf (juce::Component& source, juce::Point<int> at)
    {
        return { {}, &source, at };
    }

    // A slot's index is its fixed identity, while profileIndex is its place in the list. Moving a
    // tile changes only the second, so tests look up by slot and compare positions.
    int positionOf (const FixtureDevice& device, int slot)
    {
        return (int) valueOf (slotOf (device, slot), "profileIndex");
    }

    const juce::KeyPress shiftUp { juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0 };
    const juce::KeyPress shiftDown { juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0 };
}

TEST (ProfilesPanel, ClickingAValidTileRecallsItsSlotThroughCurProfileAndSendsNoCommand)
{
    BoundPanel bound;
    ASSERT_EQ ((int) bound.current(), 0);

    // There are no unsaved changes here, so the recall happens within the call and no prompt comes
    // between.
    bound.tile (2).activate ({});

    EXPECT_EQ ((int) bound.current(), 2);
    EXPECT_TRUE (bound.tile (2).isSelected());
    EXPECT_FALSE (bound.tile (0).isSelected());
    EXPECT_EQ (bound.panel.getCurrentTile(), &bound.tile (2));
    EXPECT_TRUE (bound.commands.sent.empty());
}

TEST (ProfilesPanel, ClickingTheCurrentTileWritesAndLogsNothing)
{
    BoundPanel bound;
    LogCapture log;
    int writes = 0;
    shared::PropertyListener counter (parameterOf (profilesOf (bound.device), "CurProfile"), "value", [&] (const juce::var&) { ++writes; });

    // A value tree tells no listener about an equal value, so the log line, more than the write
    // count, shows whether this click was acted on.
    bound.tile (0).activate ({});

    EXPECT_EQ (writes, 0);
    EXPECT_EQ (log.countStartingWith ("UI Select preset"), 0);
}

TEST (ProfilesPanel, TheReleaseThatEndsADragRecallsNothingButTheNextClickDoes)
{
    BoundPanel bound;
    // The mouse release at the end of a drag arrives as an ordinary activation. Starting the drag
    // makes the tile ignore the next one, and only that one, as the second activation below shows.
    bound.panel.startTileDrag (bound.tile (1));
    bound.tile (1).activate ({});
    EXPECT_EQ ((int) bound.current(), 0);

    bound.tile (1).activate ({});
    EXPECT_EQ ((int) bound.current(), 1);
}

TEST (ProfilesPanel, EmptySlotsGetHiddenTilesAndOnlyNamedTilesTakeRows)
{
    BoundPanel bound;

    // Every slot has a tile from the start, named or not, so a slot that gains a name later only
    // needs its tile shown and laid out.
    ASSERT_EQ (bound.panel.getTiles().size(), 32u);
    EXPECT_TRUE (bound.tile (2).isVisible());
    EXPECT_FALSE (bound.tile (3).isVisible());

    // Three named slots, all pinned; the list below holds none.
    EXPECT_EQ (bound.panel.getPinnedContainer().getHeight(), 3 * ProfileComponentContainer::rowHeight);
    EXPECT_EQ (bound.panel.getListContainer().getHeight(), 0);
    // Slot 2 sits in the third row: 2 rows of 25 above it put its top at 50.
    EXPECT_EQ (bound.tile (2).getBounds(), juce::Rectangle<int> (0, 50, bound.panel.getPinnedContainer().getWidth(), 25));
    // The tile of an empty slot already belongs to the lower list, although it is hidden and takes
    // no height there.
    EXPECT_EQ (bound.tile (5).getParentComponent(), &bound.panel.getListContainer());
}

TEST (ProfilesPanel, ASlotThatReceivesANameShowsItsTileInTheListAtOnce)
{
    BoundPanel bound;
    // Writes the name as the device would; the panel has to notice through its listener, with no
    // rebinding.
    setValue (slotOf (bound.device, 5), "name", "LATE NIGHT");

    EXPECT_TRUE (bound.tile (5).isVisible());
    // Exactly one row: the newly named tile joins the lower list and not the pinned tiles.
    EXPECT_EQ (bound.panel.getListContainer().getHeight(), ProfileComponentContainer::rowHeight);
}

TEST (ProfilesPanel, DropsOnThePanelMoveTheTileByItsProfileIndex)
{
    struct Case { const char* where; int y; int expectedPosition; };
    const Case cases[] {
        { "on the header", 5, 0 },
        { "just below the pinned tiles", 0, 2 },   // y filled in below: the pinned bottom + 10
    };

    for (const auto& c : cases)
    {
        // A drop changes the order, so each case gets a panel of its own.
        BoundPanel bound;
        const auto y = c.y > 0 ? c.y : bound.panel.getPinnedContainer().getBottom() + 10;
        // Fixes the starting position at 1, so that moving to 0 and moving to 2 are both real
        // changes.
        setValue (slotOf (bound.device, 1), "profileIndex", 1);

        ASSERT_TRUE (bound.panel.isInterestedInDragSource (dropOf (bound.tile (1), { 50, y })));
        bound.panel.itemDropped (dropOf (bound.tile (1), { 50, y }));

        // Three tiles are pinned, at positions 0 to 2. A drop on the header takes the first place,
        // and one just below the pinned tiles takes the last pinned place, 2.
        EXPECT_EQ (positionOf (bound.device, 1), c.expectedPosition) << c.where;
    }
}

TEST (ProfilesPanel, RefusesDropsFromAnythingButATileAndATileRefusesItself)
{
    BoundPanel bound;
    juce::Component stranger;

    EXPECT_FALSE (bound.panel.isInterestedInDragSource (dropOf (stranger, { 10, 5 })));
    EXPECT_FALSE (bound.tile (1).isInterestedInDragSource (dropOf (bound.tile (1), { 10, 5 })));

    // The dragged tile takes the position of the tile it lands on: slot 0 goes to 2, where slot 2
    // was.
    bound.tile (2).itemDropped (dropOf (bound.tile (0), { 10, 5 }));
    EXPECT_EQ (positionOf (bound.device, 0), 2);
}

TEST (ProfilesPanel, ShiftUpAndDownMoveOnlyOntoAValidNeighbourAndOtherwisePassTheKeyOn)
{
    BoundPanel bound;

    // Returning false tells JUCE the key was not used, so it can travel on to other components. A
    // refused move must therefore not claim it.
    EXPECT_FALSE (bound.tile (0).keyPressed (shiftUp));      // position 0: nowhere to go
    EXPECT_FALSE (bound.tile (2).keyPressed (shiftDown));    // position 3 holds a slot that is not valid
    // Without shift the arrow is no move at all, even though slot 1 has a valid neighbour above.
    EXPECT_FALSE (bound.tile (1).keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (positionOf (bound.device, 0), 0);
    // A refused move stays silent, so a screen reader never hears of a change that did not happen.
    EXPECT_TRUE (bound.announced.isEmpty());

    EXPECT_TRUE (bound.tile (0).keyPressed (shiftDown));
    EXPECT_EQ (positionOf (bound.device, 0), 1);
    // The spoken position counts from 1 while profileIndex counts from 0, so a move to 1 is
    // announced as position 2.
    EXPECT_EQ (bound.announced, juce::StringArray ("Profile moved to position 2"));
}

TEST (ProfilesPanel, AFullListDisablesAddAndDuplicateAndTellsTheWindowStateUntilASlotGoes)
{
    BoundPanel bound;
    EXPECT_TRUE (bound.panel.getAddButton().isEnabled());
    EXPECT_FALSE ((bool) bound.windowState["profListFull"]);

    // The panel follows these writes through its listeners, so the button and the window state are
    // up to date without rebinding.
    fillEverySlot (bound.device);

    EXPECT_FALSE (bound.panel.getAddButton().isEnabled());
    EXPECT_TRUE ((bool) bound.windowState["profListFull"]);

    const auto menu = bound.tile (1).createMenu (false);
    juce::PopupMenu::MenuItemIterator items (menu);
    juce::StringArray enabled;

    while (items.next())
        if (items.getItem().isEnabled)
            enabled.add (items.getItem().text);

    // Duplicate needs a free slot, so it is the item missing from the enabled ones; the others
    // work on a slot that already exists.
    EXPECT_EQ (enabled, juce::StringArray ({ "Rename", "Delete", "Export" }));

    // Slot 7 keeps its name but is no longer valid, and that alone ends the full state: validity
    // counts, not the name.
    setValue (slotOf (bound.device, 7), "profileValid", 0);
    EXPECT_TRUE (bound.panel.getAddButton().isEnabled());
    EXPECT_FALSE ((bool) bound.windowState["profListFull"]);
}

TEST (ProfilesPanel, ReadDataIsOfferedOnlyWhenAskedForAndSendsTheSlotsExport)
{
    BoundPanel bound;
    const auto texts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray result;
        juce::PopupMenu::MenuItemIterator items (menu);

        while (items.next())
            result.add (items.getItem().text);

        return result;
    };

    EXPECT_EQ (texts (bound.tile (1).createMenu (false)), juce::StringArray ({ "Rename", "Delete", "Duplicate", "Export" }));
    EXPECT_EQ (texts (bound.tile (1).createMenu (true)), juce::StringArray ({ "Rename", "Delete", "Duplicate", "Export", "Read data" }));

    // The flag of createMenu only decides what is offered; the item itself works without it.
    bound.tile (1).performMenuItem (ProfileComponent::readDataItem);
    bound.tile (1).performMenuItem (ProfileComponent::duplicateItem);
    // Reading the data sends 12 and duplicating sends 7, in the order in which they were chosen.
    ASSERT_EQ (bound.commands.ids(), (std::vector<int> { 12, 7 }));
    EXPECT_EQ ((int) bound.commands.sent[0].second, 1);
}

TEST (ProfilesPanel, SendsNoCommandTheDeviceDoesNotOffer)
{
    BoundPanel bound;
    auto cmds = bound.device.device.getChildWithName ("CMDs");
    // The device lists the commands it accepts under CMDs, and the panel looks an id up there
    // before sending. Without the entry for 7, a duplicate has to be dropped silently.
    cmds.removeChild (cmds.getChildWithProperty ("value", 7), nullptr);

    bound.tile (1).performMenuItem (ProfileComponent::duplicateItem);
    // Command 4 is still listed and goes out, which shows that the missing entry blocks its own
    // command and nothing else.
    bound.panel.sendProfileCommand (4, 0);

    EXPECT_EQ (bound.commands.ids(), (std::vector<int> { 4 }));
}

TEST (ProfilesPanel, RenamingWritesUpperCaseAndAnEmptyNameWritesNothing)
{
    BoundPanel bound;

    bound.tile (1).setNameText ("control room");
    EXPECT_EQ (valueOf (slotOf (bound.device, 1), "name").toString(), "CONTROL ROOM");

    // An empty name is refused, and the tile goes back to showing the stored one.
    bound.tile (1).setNameText ({});
    EXPECT_EQ (valueOf (slotOf (bound.device, 1), "name").toString(), "CONTROL ROOM");
    EXPECT_EQ (bound.tile (1).getName(), "CONTROL ROOM");
}

TEST (ProfilesPanel, TilesShowNamesUpperCaseAndCleanedAndScreenReadersReadWhatIsShown)
{
    struct Case { const char* stored; const char* shown; };
    // The control character becomes a space and the line break collapses into a single one. The
    // last literal is split because the A is a hex digit and would otherwise be read as part of
    // the escape before it.
    const Case cases[] {
        { "mix room", "MIX ROOM" },
        { "late\x01night\r\nmix", "LATE NIGHT MIX" },
        { "booth \xe2\x80\xae" "A", "BOOTH A" },      // a right-to-left override
    };

    BoundPanel bound;

    for (const auto& c : cases)
    {
        // A plain char pointer is taken as ASCII by juce::String, so the multi-byte override has
        // to be decoded explicitly.
        setValue (slotOf (bound.device, 1), "name", juce::String::fromUTF8 (c.stored));
        auto& tile = bound.tile (1);

        EXPECT_EQ (tile.getName(), c.shown) << c.stored;
        EXPECT_EQ (tile.getNameLabel().getText(), c.shown) << c.stored;
        // The title is what a screen reader speaks, so it must be the cleaned name too and not the
        // stored text.
        EXPECT_EQ (tile.getTitle(), c.shown) << c.stored;
        EXPECT_EQ (tile.getNameLabel().createAccessibilityHandler()->getTitle(), c.shown) << c.stored;
        EXPECT_EQ (tile.createAccessibilityHandler()->getTitle(), c.shown) << c.stored;
    }

    // Showing a name never writes it back.
    EXPECT_EQ (valueOf (slotOf (bound.device, 1), "name").toString(), juce::String::fromUTF8 ("booth \xe2\x80\xae" "A"));
}

TEST (ProfileAccessibilityHandler, PressAndToggleRecallTheProfileWhichIsCheckableAndCheckedWhileCurrent)
{
    BoundPanel bound;

    for (const auto action : { juce::AccessibilityActionType::toggle, juce::AccessibilityActionType::press })
    {
        // Each action gets a slot that is not current yet; on the same slot the second round would
        // already start checked.
        const auto slot = action == juce::AccessibilityActionType::toggle ? 1 : 2;
        // Created by hand because no window is on screen to ask for it.
        const auto handler = bound.tile (slot).createAccessibilityHandler();
        ASSERT_NE (handler, nullptr);

        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::radioButton);
        EXPECT_TRUE (handler->getCurrentState().isCheckable());
        EXPECT_FALSE (handler->getCurrentState().isChecked());
        EXPECT_EQ (handler->getHelp(), ProfileAccessibilityHandler::helpText);

        EXPECT_TRUE (handler->getActions().invoke (action));
        EXPECT_EQ ((int) bound.current(), slot);
        // The same handler said unchecked before the action, so it must work out its state on each
        // request and not keep the one it was created with.
        EXPECT_TRUE (handler->getCurrentState().isChecked());
        EXPECT_TRUE (handler->getCurrentState().isCheckable());
    }

    // The tile that was current is no longer checked.
    EXPECT_FALSE (bound.tile (1).createAccessibilityHandler()->getCurrentState().isChecked());
}

TEST (ProfilesPanel, TheSaveButtonShowsOnlyOnTheCurrentTileWhileThereAreUnsavedChanges)
{
    BoundPanel bound;
    setValue (profilesOf (bound.device), "unsavedChanges", 1);

    EXPECT_TRUE (bound.tile (0).getSaveButton().isVisible());
    EXPECT_FALSE (bound.tile (1).getSaveButton().isVisible());

    // Written directly, as when the device itself changes profile, so no question comes up
    // although changes are unsaved.
    setValue (profilesOf (bound.device), "CurProfile", 1);
    EXPECT_FALSE (bound.tile (0).getSaveButton().isVisible());
    EXPECT_TRUE (bound.tile (1).getSaveButton().isVisible());
}

TEST (ProfilesPanel, TheSaveButtonSavesAndPlaysItsAnimationBeforeItHides)
{
    BoundPanel bound;
    setValue (profilesOf (bound.device), "unsavedChanges", 1);
    auto& save = bound.tile (0).getSaveButton();

    save.triggerClick();
    // triggerClick only posts the click; without the pump the command would not have been sent
    // yet.
    pumpPostedMessages();
    ASSERT_EQ (bound.commands.ids(), (std::vector<int> { 4 }));
    EXPECT_EQ ((int) bound.commands.sent[0].second, 0);
    EXPECT_TRUE (save.isTimerRunning());

    // The device reports the save while the animation runs: the button waits for its end.
    setValue (profilesOf (bound.device), "unsavedChanges", 0);
    const ProfileSaveButton::Phase phases[] { ProfileSaveButton::Phase::saving, ProfileSaveButton::Phase::saved };

    for (auto phase : phases)
    {
        // Steps the animation by hand, so the test neither waits for real time nor depends on the
        // timer's interval.
        save.timerCallback();
        EXPECT_EQ (save.getPhase(), phase);
        EXPECT_TRUE (save.isVisible());
    }

    // The third tick ends the animation. Only now may the button follow unsavedChanges, which has
    // been 0 since before the first tick, and hide.
    save.timerCallback();
    EXPECT_EQ (save.getPhase(), ProfileSaveButton::Phase::idle);
    EXPECT_FALSE (save.isVisible());
    EXPECT_FALSE (save.isTimerRunning());
}

TEST (ProfilesPanel, RebindingDropsTheEarlierTilesAndWorksOutTheFullListAgain)
{
    BoundPanel bound;
    auto other = loadFixtureDevice();
    fillEverySlot (other);
    RecordedCommands otherCommands;

    // The command list passed here is an invalid tree, and the read command below still goes out:
    // without a list the panel filters nothing.
    bound.panel.setProfiles (profilesOf (other), {}, other.service, otherCommands.function());

    EXPECT_TRUE ((bool) bound.windowState["profListFull"]);
    // Writes to the first device, which the panel must have stopped listening to.
    setValue (slotOf (bound.device, 0), "name", "GONE");
    EXPECT_NE (bound.tile (0).getName(), "GONE");
    bound.tile (1).performMenuItem (ProfileComponent::readDataItem);
    // The earlier command function must be gone as well, or a command for the new device would go
    // to the old one.
    EXPECT_TRUE (bound.commands.sent.empty());
    EXPECT_EQ (otherCommands.ids(), (std::vector<int> { 12 }));
}

TEST (ProfilesPanel, ClearsWhenTheDeviceLeavesTheTree)
{
    BoundPanel bound;
    // Taking Profiles out of its parent is how the panel learns that the device has gone, without
    // any call to clear it.
    bound.device.state.removeChild (profilesOf (bound.device), nullptr);

    EXPECT_TRUE (bound.panel.getTiles().empty());
    // The recorder is still there, so an empty list afterwards shows that the cleared panel itself
    // holds the command back.
    bound.panel.sendProfileCommand (4, 0);
    EXPECT_TRUE (bound.commands.sent.empty());
}

TEST (ProfilesListModel, SelectingARowChoosesTheProfileTheRowShows)
{
    // Two entries share position 1 (the device is renumbering): the row shows the first one.
    ProfilesListModel model ({ { "A", 0, 10 }, { "B", 1, 11 }, { "C", 1, 12 } });

    model.selectedRowsChanged (1);

    // Position 1 is held by B and C. The name and the slot must come from the same entry, B with
    // 11; otherwise the user would read B and choose slot 12.
    EXPECT_EQ (model.getNameOfRow (1), "B");
    EXPECT_EQ (model.getSelectedSlotIndex(), 11);
}

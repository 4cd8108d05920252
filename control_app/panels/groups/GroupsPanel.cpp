/*
 * Sorts a device's outputs into speaker groups and shows a row for each group that has members.
 * setModel stores the trees, service and clipboard, then rebuildGroups reads the group ids into
 * the membership map and creates the rows from it. The panel listens to the mouse on its rows and
 * everything in them; a right press is traced back to its row, and the chosen menu item ends in
 * that row's pasteToGroup. Rows hold a plain pointer to the clipboard, so clear must run before
 * the clipboard is destroyed.
 */
#include "control_app/panels/groups/GroupsPanel.h"

#include "control_app/widgets/dsp/EqClipboard.h"
#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

GroupsPanel::GroupsPanel()
    : juce::GroupComponent ("GroupsPanel", "SPEAKER GROUPS")
{
    setTitle ("Output Groups");
    setFocusContainerType (FocusContainerType::focusContainer);
}

GroupsPanel::~GroupsPanel()
{
    deleteRows();
}

void GroupsPanel::setModel (juce::ValueTree newRoomCorrection, juce::ValueTree newOutputs,
                            shared::ValueModelServicePtr newService, EqClipboard* newClipboard)
{
    // The device is gone: its clipboard goes with it, so no row may keep it.
    if (! newOutputs.isValid())
    {
        clear();
        return;
    }

    roomCorrection = newRoomCorrection;
    outputs = newOutputs;
    service = std::move (newService);
    clipboard = newClipboard;
    rebuildGroups();
}

void GroupsPanel::clear()
{
    // The rows go first, as they hold the clipboard pointer and were built from the trees released
    // below.
    deleteRows();
    membership.clear();
    outputs = {};
    roomCorrection = {};
    service = nullptr;
    clipboard = nullptr;
}

void GroupsPanel::deleteRows()
{
    // The panel is registered as a listener on each row, so it is taken off while the row still
    // exists.
    for (auto& row : rows)
        row->removeMouseListener (this);

    rows.clear();
}

void GroupsPanel::rebuildGroups()
{
    deleteRows();
    membership.clear();

    for (const auto& output : outputs)
    {
        const auto index = static_cast<int> (output[ids::index]);
        const auto* groups = output.getPropertyPointer (ids::groupIndex);

        // Index 0 is the master output. A missing index also reads as 0 and is skipped in the same
        // way.
        if (index == 0 || groups == nullptr)
            continue;

        // The property holds either a list of group ids or a single one. Output 5 with the list 1,
        // 3 is entered under both groups and so appears in two rows; with the single value 2 it is
        // entered under group 2 alone.
        if (const auto* groupIds = groups->getArray())
        {
            for (const auto& id : *groupIds)
                membership[static_cast<int> (id)].push_back (index);
        }
        else if (static_cast<int> (*groups) != speakerGroups::noGroup)
        {
            membership[static_cast<int> (*groups)].push_back (index);
        }
    }

    for (const auto id : speakerGroups::displayOrder)
    {
        // Looked up with find because operator[] would insert an empty entry for each group
        // without members, and getMembership would then report it.
        const auto members = membership.find (id);

        if (members == membership.end())
            continue;

        auto row = std::make_unique<GroupControlComponent> (speakerGroups::getName (id), id, outputs, roomCorrection,
                                                            service, members->second, clipboard);
        addAndMakeVisible (*row);
        // With true the panel also hears presses on the row's label and buttons, not just on its
        // bare background.
        row->addMouseListener (this, true);
        rows.push_back (std::move (row));
    }

    // New rows have no bounds yet, and the panel's own size has not changed, so the layout is run
    // by hand.
    resized();
}

GroupControlComponent* GroupsPanel::getRow (int position) const
{
    return juce::isPositiveAndBelow (position, getNumRows()) ? rows[(size_t) position].get() : nullptr;
}

GroupControlComponent* GroupsPanel::findRowForPress (juce::Component* pressed)
{
    if (pressed == nullptr)
        return nullptr;

    // A press on M, S or the name has the row as its parent. A press on the row's background has
    // the panel as its parent, fails this cast and is caught by the one below.
    if (auto* row = dynamic_cast<GroupControlComponent*> (pressed->getParentComponent()))
        return row;

    return dynamic_cast<GroupControlComponent*> (pressed);
}

std::function<void (int)> GroupsPanel::makePasteMenuCallback (GroupControlComponent& row)
{
    // The menu outlives neither check: the device (and with it the rows and the clipboard) may go while it is open.
    return [panel = juce::Component::SafePointer<GroupsPanel> (this),
            target = juce::Component::SafePointer<GroupControlComponent> (&row)] (int item)
    {
        // A rebuild while the menu is open deletes the row, so target becomes null and the choice
        // is dropped, even if the same group has a new row by then.
        if (item == 0 || panel == nullptr || target == nullptr || panel->clipboard == nullptr)
            return;

        target->pasteToGroup (item);
    };
}

void GroupsPanel::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;

    auto* row = findRowForPress (event.eventComponent);

    if (row == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addSectionHeader ("PASTE TO GROUP");

    // The paste type doubles as the item id that the callback receives, so no offered type may
    // have the value 0, which a dismissed menu reports.
    for (const auto type : { EqClipboard::PasteType::all, EqClipboard::PasteType::eq, EqClipboard::PasteType::trim,
                             EqClipboard::PasteType::delay, EqClipboard::PasteType::crossover })
        menu.addItem (static_cast<int> (type), EqClipboard::getPasteTypeText (static_cast<int> (type)));

    menu.showMenuAsync (juce::PopupMenu::Options(), makePasteMenuCallback (*row));
}

void GroupsPanel::resized()
{
    if (rows.empty())
        return;

    // Leaves 14 px at the top and bottom and up to 22 px more below the title. At a height of 200
    // the rows get y 36 to 186; each takes 25 px plus a 3 px margin above it.
    const auto height = juce::jmax (getHeight() - 28, 0);
    const auto top = juce::jmin (height, 22);
    const juce::Rectangle<int> area (20, 14 + top, juce::jmax (getWidth() - 40, 0), height - top);

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto& row : rows)
        box.items.add (juce::FlexItem (*row).withMinHeight (25.0f).withMargin (juce::FlexItem::Margin (3.0f, 0.0f, 0.0f, 0.0f)));

    box.performLayout (area);
}

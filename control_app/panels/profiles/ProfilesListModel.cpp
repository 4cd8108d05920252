/*
 * Supplies a JUCE list box with profile names, treating a row number as a profile position, not as
 * an index into the vector. The entries are read out of the tree once and then held, so later tree
 * changes do not reach an existing model. Painting and selecting search by the same rule, so the
 * slot that gets selected belongs to the name on screen.
 */
#include "control_app/panels/profiles/ProfilesListModel.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace treeIds = shared::treeIds;

namespace
{
    constexpr float rowFontHeight = 16.0f;
}

ProfilesListModel::ProfilesListModel (std::vector<Entry> profileEntries)
    : entries (std::move (profileEntries))
{
}

std::vector<ProfilesListModel::Entry> ProfilesListModel::readEntries (const juce::ValueTree& profiles)
{
    std::vector<Entry> result;

    for (const auto& profile : profiles)
    {
        if (! profile.hasType (treeIds::Profile))
            continue;

        // A missing "name" gives an invalid tree, whose value reads as empty text, so such a
        // profile fails the test below.
        const auto name = shared::tree::findChildParameter (profile, "name")[treeIds::value].toString();
        const auto position = shared::tree::findChildParameter (profile, "profileIndex");

        if (name.isNotEmpty() && position.isValid())
            result.push_back ({ name, (int) position[treeIds::value], (int) profile[treeIds::index] });
    }

    return result;
}

juce::String ProfilesListModel::getNameOfRow (int row) const
{
    for (const auto& entry : entries)
        if (entry.position == row)
            return entry.name;

    return {};
}

int ProfilesListModel::getNumRows()
{
    return (int) entries.size();
}

void ProfilesListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto textColour = colourSource != nullptr ? colourSource->findColour (juce::ListBox::textColourId)
                                                    : juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId);
    g.setColour (textColour);
    g.setFont (rowFontHeight);
    g.drawText (getNameOfRow (row), textIndent, 0, width - textIndent, height, juce::Justification::centredLeft, false);

    // Drawn after the text on purpose: the 20% grey tints the name together with its background.
    if (rowIsSelected)
        g.fillAll (juce::Colour (selectedOverlayColour).withAlpha (selectedOverlayAlpha));
}

void ProfilesListModel::selectedRowsChanged (int lastRowSelected)
{
    // A row without a profile selects no slot, so nothing can be overwritten through it.
    selectedSlotIndex = -1;

    // The entry the row shows (the first at its position), never another one that shares it.
    for (const auto& entry : entries)
    {
        if (entry.position == lastRowSelected)
        {
            selectedSlotIndex = entry.slotIndex;
            break;
        }
    }

    // Called only once the slot is settled, because a handler may read getSelectedSlotIndex().
    if (onSelectedRowChanged)
        onSelectedRowChanged (lastRowSelected);
}

void ProfilesListModel::listWasScrolled()
{
    if (onScrolled)
        onScrolled();
}

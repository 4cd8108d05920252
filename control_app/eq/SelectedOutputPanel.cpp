/*
 * Turns the output selection kept in the window-state tree into the two device subtrees of that
 * output. A change of the output property reaches updateSelection, which stores index, channels
 * and group, sets the accent colour and then calls the virtual hook where a derived panel binds.
 * The device state must be set first, as both lookups start from it.
 */
#include "control_app/eq/SelectedOutputPanel.h"

#include "control_app/widgets/dsp/SpeakerGroups.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

const juce::Identifier SelectedOutputPanel::outputSelectedId { "OutputSelected" };
const juce::Identifier SelectedOutputPanel::outputGroupSelectedId { "OutputGroupSelected" };

SelectedOutputPanel::SelectedOutputPanel (const juce::String& name, const juce::ValueTree& state)
    : GroupComponentWithContent (name),
      windowState (state)
{
    setColour (juce::GroupComponent::textColourId, juce::Colour (0xfff2f2f2));
    windowState.addListener (this);
}

SelectedOutputPanel::~SelectedOutputPanel()
{
    windowState.removeListener (this);
}

void SelectedOutputPanel::updateSelection()
{
    if (! windowState.hasProperty (outputSelectedId))
        return;

    selectedIndex = (int) windowState[outputSelectedId];
    // An index without a match gives an invalid tree, which the derived panel has to cope with.
    roomCorrectionChannel = deviceState.getChildWithName (ids::RoomCorrection).getChildWithProperty (ids::index, selectedIndex);
    outputChannel = deviceState.getChildWithName (ids::Outputs).getChildWithProperty (ids::index, selectedIndex);
    selectedGroupId = (int) windowState.getProperty (outputGroupSelectedId, defaultGroupId);

    setColour (shared::ui::accentColourId, speakerGroups::getColour (selectedGroupId));
    selectedOutputChanged();
}

void SelectedOutputPanel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A change of the group alone does not get past this, so the group must be in the tree before
    // the output is written.
    if (tree == windowState && property == outputSelectedId)
        updateSelection();
}

void SelectedOutputPanel::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == windowState)
        updateSelection();
}

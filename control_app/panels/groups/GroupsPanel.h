#pragma once

#include "control_app/panels/groups/GroupControlComponent.h"

#include <functional>
#include <map>

/** "SPEAKER GROUPS": one row per speaker group that has members, in the order heights, sides, fronts,
    stereo, subs, no group, with group mute and solo; a right click on a row offers to paste the EQ
    clipboard into every member of the group.

        groupsPanel.setModel (state.getChildWithName ("RoomCorrection"), state.getChildWithName ("Outputs"),
                              service, &clipboard);
        ...
        groupsPanel.clear();   // before the clipboard goes with the device

    The master output (index 0) is never a member. Message thread only.
*/
class GroupsPanel : public juce::GroupComponent
{
public:
    GroupsPanel();
    ~GroupsPanel() override;

    /** Binds the rows to a device's "RoomCorrection" and "Outputs" and the clipboard (not owned). An
        invalid outputs tree (the device is gone) clears the panel. */
    void setModel (juce::ValueTree roomCorrection, juce::ValueTree outputs, shared::ValueModelServicePtr service,
                   EqClipboard* clipboard);

    /** Drops the rows and everything the panel kept of the device, the clipboard included. */
    void clear();

    /** Builds the rows afresh from the outputs' "groupIndex". */
    void rebuildGroups();

    /** Member output indexes by group id. */
    const std::map<int, std::vector<int>>& getMembership() const noexcept   { return membership; }

    int getNumRows() const noexcept                   { return (int) rows.size(); }
    GroupControlComponent* getRow (int position) const;

    /** The row a press on this component means: the component's parent row, or the component itself when
        it is a row; null elsewhere. */
    static GroupControlComponent* findRowForPress (juce::Component* pressed);

    /** What the paste menu of the row calls when it closes with an item (0: dismissed). It pastes only
        while the panel and the row still exist and the panel has a clipboard. */
    std::function<void (int)> makePasteMenuCallback (GroupControlComponent& row);

    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    void deleteRows();

    juce::ValueTree outputs, roomCorrection;
    shared::ValueModelServicePtr service;
    EqClipboard* clipboard = nullptr;
    std::map<int, std::vector<int>> membership;
    std::vector<std::unique_ptr<GroupControlComponent>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupsPanel)
};

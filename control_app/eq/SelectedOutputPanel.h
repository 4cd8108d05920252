#pragma once

#include "control_app/widgets/GroupComponentWithContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A group without a title whose contents follow the output selected in the main window: its window state's
    "OutputSelected" (an output's "index") and "OutputGroupSelected" (that output's speaker group). Each
    change of the selection finds the output's channel below "Outputs" and its room-correction channel,
    takes the group's colour as its accent colour and calls selectedOutputChanged.

        class SpeakerSetup : public SelectedOutputPanel
        {
            void selectedOutputChanged() override   { bind (getOutputChannel(), getSelectedIndex()); }
        };

    Until the window state holds a selection nothing is selected. Message thread only.
*/
class SelectedOutputPanel : public GroupComponentWithContent,
                            private juce::ValueTree::Listener
{
public:
    SelectedOutputPanel (const juce::String& name, const juce::ValueTree& windowState);
    ~SelectedOutputPanel() override;

    /** Reads the selection anew; nothing happens while the window state has none. */
    void updateSelection();

    int getSelectedIndex() const noexcept                       { return selectedIndex; }
    int getSelectedGroupId() const noexcept                     { return selectedGroupId; }
    const juce::ValueTree& getOutputChannel() const noexcept    { return outputChannel; }
    const juce::ValueTree& getRoomCorrectionChannel() const noexcept   { return roomCorrectionChannel; }
    const juce::ValueTree& getDeviceState() const noexcept      { return deviceState; }

    // The window-state properties the selection is read from.
    static const juce::Identifier outputSelectedId, outputGroupSelectedId;

    /** The group taken when the window state names none. */
    static constexpr int defaultGroupId = 4;

protected:
    /** The device's "State" whose outputs the selection picks from; call updateSelection after it. */
    void setDeviceState (const juce::ValueTree& state)          { deviceState = state; }

    /** Called at the end of every updateSelection. */
    virtual void selectedOutputChanged() {}

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    juce::ValueTree deviceState, roomCorrectionChannel, outputChannel, windowState;
    int selectedIndex = -1;
    int selectedGroupId = defaultGroupId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectedOutputPanel)
};

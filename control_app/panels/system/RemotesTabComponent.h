#pragma once

#include "control_app/panels/system/RemoteDevicesList.h"
#include "control_app/widgets/InViewWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The system panel's REMOTES tab: the remote clients the device server approved or blocked, as its state
    file records them, with their connections.

    The file is the only source, and the device server writes it: the tab reads it every 500 ms and
    rebuilds its lists when the "RemoteClients" section differs from the last one seen. Seen out of view
    (another tab chosen, the system panel hidden or slid out of the window) it stops reading, and reads
    at once when it comes back into view. Reading never
    writes the file, so one caught half-written or damaged leaves the lists as they were and is read again
    at the next poll. Message thread only.
*/
class RemotesTabComponent : public juce::Component,
                            public juce::Timer
{
public:
    /** Reads the file once and starts polling; without an alert window manager the info buttons do nothing. */
    explicit RemotesTabComponent (shared::ui::AlertWindowManager* alerts = nullptr);
    ~RemotesTabComponent() override;

    /** Reads the file and rebuilds the lists when the section changed. */
    void timerCallback() override;

    RemoteDevicesList& getApprovedList() noexcept   { return approvedList; }
    RemoteDevicesList& getBlockedList() noexcept    { return blockedList; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int pollIntervalMs = 500;

private:
    void show (const juce::ValueTree& remoteClients);
    void followView();

    juce::Label title;
    RemoteDevicesList approvedList, blockedList;
    juce::ValueTree lastSeen;
    juce::Rectangle<int> listsArea;
    InViewWatcher viewWatcher { *this, [this] { followView(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotesTabComponent)
};

#pragma once

#include "shared/model/devices/NetworkDeviceClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the main window shows in place of its panels while no device is bound: what the program is doing
    to reach one, read from the device client's trees, so that no control shows a value it does not have.

        ConnectionStatusView status (deviceClient);
        status.setVisible (! bound);    // it follows the trees only while it shows

    - no device server known yet: "Looking for the device server...";
    - servers known, but none connected and sent its tree, or one holds a TAVRA not bound yet: "Connecting...";
    - a TAVRA whose control interface another program holds (its node "heldByOtherProgram", no values):
      "TAVRA held by another program", until the server has it in full;
    - the connected servers hold no TAVRA or TAVRA Mini, but one has a TAVRA present that the system does
      not let it use (its "InaccessibleDevices"): "TAVRA found at USB port 1-2, but no access to it" (its model
      named), with what to do: install the udev rule, or, where the server's machine has it, plug it again;
    - the connected servers hold no TAVRA or TAVRA Mini: "No TAVRA connected".

    Message thread only.
*/
class ConnectionStatusView : public juce::Component,
                             private juce::ValueTree::Listener
{
public:
    enum class Status { lookingForServer, connecting, heldByOtherProgram, noAccess, noDevice };

    explicit ConnectionStatusView (shared::NetworkDeviceClient& deviceClient);
    ~ConnectionStatusView() override;

    /** From the client's "Nodes" trees: every server it knows, and the mirrors of those connected. */
    static Status statusOf (const juce::ValueTree& allNodes, const juce::ValueTree& connectedNodes);

    /** The ports of the TAVRAs the connected servers may not open, as each publishes them. */
    static juce::StringArray inaccessiblePortsOf (const juce::ValueTree& connectedNodes);

    /** The first inaccessible device's entry the connected servers publish (its "name", "ruleInstalled"). */
    static juce::ValueTree firstInaccessibleOf (const juce::ValueTree& connectedNodes);

    /** The status line; for noAccess, with the ports where known; `model` names the device. */
    static juce::String textOf (Status status, const juce::StringArray& inaccessiblePorts = {}, const juce::String& model = "TAVRA");
    static juce::String hintOf (Status status, bool ruleInstalled = false);

    Status getStatus() const noexcept               { return status; }
    const juce::Label& getStatusLabel() const       { return statusLabel; }
    const juce::Label& getHintLabel() const         { return hintLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void follow (bool shouldFollow);
    void update();

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override              { update(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override       { update(); }
    void valueTreeRedirected (juce::ValueTree&) override                                { update(); }

    juce::ValueTree allNodes, connectedNodes;
    bool following = false;
    Status status = Status::lookingForServer;
    juce::Label statusLabel, hintLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionStatusView)
};

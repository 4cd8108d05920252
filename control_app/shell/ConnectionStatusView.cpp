/*
 * Tells the user how far the search for a device has come, as a heading and a hint computed from
 * two node trees. While following is set, the view listens to both trees. update derives a status
 * with statusOf, picks the model name and the ports, and turns these into words with textOf and
 * hintOf. Those helpers work from their arguments, so each update computes the display anew.
 */
#include "control_app/shell/ConnectionStatusView.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/model/devices/ShownProducts.h"
#include "shared/model/tree/TreeIds.h"

namespace ids = shared::treeIds;

namespace
{
    constexpr int statusHeight = 32, hintHeight = 22;

    bool isShownProduct (const juce::ValueTree& device)
    {
        // Only the low 16 bits count, so an id stored as a negative number can still match: -1
        // becomes 0xffff.
        const auto productId = (juce::uint32) (int) device[ids::pid] & 0xffffu;

        for (const auto wanted : shared::shownProductIds())
            if ((wanted & 0xffffu) == productId)
                return true;

        return false;
    }
}

ConnectionStatusView::ConnectionStatusView (shared::NetworkDeviceClient& deviceClient)
    : allNodes (deviceClient.getAllNodesTree()),
      connectedNodes (deviceClient.getConnectedNodesTree())
{
    setComponentID ("ConnectionStatus");

    for (auto* label : { &statusLabel, &hintLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    shared::ui::setStyle (statusLabel, shared::ui::LabelStyle::heading);
    shared::ui::setStyle (hintLabel, shared::ui::LabelStyle::caption);
    follow (true);
}

ConnectionStatusView::~ConnectionStatusView()
{
    follow (false);
}

// The first shown product found in a device list decides the status. Refused ports are looked at
// last, so they count only when no such product is listed.
ConnectionStatusView::Status ConnectionStatusView::statusOf (const juce::ValueTree& all, const juce::ValueTree& connected)
{
    if (all.getNumChildren() == 0)
        return Status::lookingForServer;

    bool anyTreeReceived = false;

    for (const auto& node : connected)
    {
        const auto devices = node.getChildWithName (ids::Devices);

        if (! devices.isValid())
            continue;

        anyTreeReceived = true;

        // A TAVRA there and not bound yet: its server's version is being checked; or one another program holds.
        for (const auto& device : devices)
            if (device.hasType (ids::Device) && isShownProduct (device))
                return (bool) device[ids::heldByOtherProgram] ? Status::heldByOtherProgram : Status::connecting;
    }

    // Nodes without a Devices child have not yet said what they hold, so it is too early to report
    // that no device is there.
    if (! anyTreeReceived)
        return Status::connecting;

    return inaccessiblePortsOf (connected).isEmpty() ? Status::noDevice : Status::noAccess;
}

// A missing node gives an invalid tree, which has no children, so the chained lookups need no
// checks. A port reported by two nodes is listed once.
juce::StringArray ConnectionStatusView::inaccessiblePortsOf (const juce::ValueTree& connected)
{
    juce::StringArray ports;

    for (const auto& node : connected)
        for (const auto& refused : node.getChildWithName (ids::Devices).getChildWithName (ids::InaccessibleDevices))
            if (refused[ids::reason].toString() == ids::accessDeniedReason)
                ports.addIfNotAlreadyThere (refused[ids::port].toString());

    return ports;
}

// Uses the same filter and order as inaccessiblePortsOf, so the name read from this node belongs
// to the first port listed; a change to one must be made in the other.
juce::ValueTree ConnectionStatusView::firstInaccessibleOf (const juce::ValueTree& connected)
{
    for (const auto& node : connected)
        for (const auto& refused : node.getChildWithName (ids::Devices).getChildWithName (ids::InaccessibleDevices))
            if (refused[ids::reason].toString() == ids::accessDeniedReason)
                return refused;

    return {};
}

juce::String ConnectionStatusView::textOf (Status s, const juce::StringArray& inaccessiblePorts, const juce::String& model)
{
    const auto shownModel = model.isNotEmpty() ? model : juce::String ("TAVRA");

    // With an empty model and the ports 3 and 5 this reads "TAVRA devices found at USB ports 3, 5,
    // but no access to them". Without ports, the shorter sentence in the switch is used.
    if (s == Status::noAccess && ! inaccessiblePorts.isEmpty())
        return shownModel + (inaccessiblePorts.size() == 1 ? " found at USB port " : " devices found at USB ports ")
             + inaccessiblePorts.joinIntoString (", ") + ", but no access to " + (inaccessiblePorts.size() == 1 ? "it" : "them");

    switch (s)
    {
        case Status::lookingForServer:  return "Looking for the device server...";
        case Status::connecting:        return "Connecting...";
        case Status::heldByOtherProgram: return shownModel + " held by another program";
        case Status::noAccess:          return shownModel + " found, but no access to it";
        case Status::noDevice:          return "No TAVRA connected";
    }

    return {};
}

juce::String ConnectionStatusView::hintOf (Status s, bool ruleInstalled)
{
    switch (s)
    {
        case Status::lookingForServer:  return "MaronelDeviceManager, the device server, is started when none runs.";
        case Status::connecting:        return {};
        case Status::heldByOtherProgram: return "Close the other program that controls it: it shows here once it is free.";
        case Status::noAccess:          return ruleInstalled ? "Unplug it and plug it in again, or use the session at this computer's seat."
                                                             : "Install the TAVRA Desktop package, or run sudo scripts/install-udev-rule.sh "
                                                               "from a checkout: it shows here then.";
        case Status::noDevice:          return "Connect a TAVRA or TAVRA Mini by USB: it shows here once the device server has it.";
    }

    return {};
}

void ConnectionStatusView::follow (bool shouldFollow)
{
    // Asking for the current state again does nothing, which spares a second registration and a
    // needless update.
    if (following == shouldFollow)
        return;

    following = shouldFollow;

    for (auto* tree : { &allNodes, &connectedNodes })
    {
        if (following)
            tree->addListener (this);
        else
            tree->removeListener (this);
    }

    // Changes made while the view was not listening went unheard, so the labels are brought up to
    // date.
    if (following)
        update();
}

void ConnectionStatusView::update()
{
    status = statusOf (allNodes, connectedNodes);
    const auto refused = firstInaccessibleOf (connectedNodes);
    // With no refused device the tree is invalid: the name is empty here, and ruleInstalled reads
    // as false further down.
    juce::String model = refused[ids::name].toString();

    if (status == Status::heldByOtherProgram)
        for (const auto& node : connectedNodes)
            for (const auto& device : node.getChildWithName (ids::Devices))
                if ((bool) device[ids::heldByOtherProgram] && model.isEmpty())
                    model = shared::modelNameOf ((juce::uint16) (int) device[ids::pid]);

    const auto text = textOf (status, status == Status::noAccess ? inaccessiblePortsOf (connectedNodes) : juce::StringArray(), model);
    statusLabel.setText (text, juce::dontSendNotification);
    hintLabel.setText (hintOf (status, (bool) refused[ids::ruleInstalled]), juce::dontSendNotification);
    // The title is what a screen reader announces for the view.
    setTitle (text);
}

void ConnectionStatusView::visibilityChanged()
{
    // While the panels show, the device's every change would come through here for nothing.
    follow (isVisible());
}

void ConnectionStatusView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void ConnectionStatusView::resized()
{
    // A third of the way down, where the eye looks first in an empty window.
    auto area = getLocalBounds().reduced (20, 0);
    // At a height of 600 the labels start at 200 - 27 = 173. Below 81 the result is negative and
    // the next line holds it at 0.
    const auto top = getHeight() / 3 - (statusHeight + hintHeight) / 2;
    area.removeFromTop (juce::jmax (0, top));
    statusLabel.setBounds (area.removeFromTop (statusHeight));
    hintLabel.setBounds (area.removeFromTop (hintHeight));
}

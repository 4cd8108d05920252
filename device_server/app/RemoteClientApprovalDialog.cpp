#include "device_server/app/RemoteClientApprovalDialog.h"
#include "shared/gui/AlertWindowManager.h"
#include "shared/network/messages/ReceivedText.h"

#include "shared/network/nodes/NodeStateManager.h"
#include "shared/network/tcp/PeerLocation.h"

RemoteClientApprovalDialog::RemoteClientApprovalDialog (deviceserver::AlertWindowManager& alertManager, NameLookup lookup)
    : alerts (alertManager), nameLookup (std::move (lookup))
{
}

RemoteClientApprovalDialog::~RemoteClientApprovalDialog()
{
    *alive = false;
}

void RemoteClientApprovalDialog::ask (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
{
    const auto number = alerts.showAlertWindow (createRequest (address, nameLookup ? nameLookup (address) : juce::String(), answer));

    // A question that no longer counts is not left up for an answer that would be ignored.
    answer.whenWithdrawn ([this, flag = alive, number]
    {
        if (*flag)
            alerts.dismissAlertWindow (number);
    });
}

RemoteClientApproval::Asker RemoteClientApprovalDialog::getAsker()
{
    return [this] (const juce::String& address, RemoteClientApproval::AnswerCallback answer)
    {
        ask (address, std::move (answer));
    };
}

shared::ui::AlertWindowManager::Request RemoteClientApprovalDialog::createRequest (const juce::String& address, const juce::String& nodeName,
                                                                         RemoteClientApproval::AnswerCallback answer)
{
    shared::ui::AlertWindowManager::Request request;
    request.title = RemoteClientApproval::questionTitle;
    // The name is the peer's own text: it goes on a line of its own, quoted and cut to that line, never
    // into the question's lines, where a name such as "IP Address: 127.0.0.1 This is you" would wrap
    // into a line that reads as the dialog's.
    request.message = getNameLine (nodeName, juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont(),
                                   (float) maximumNameLineWidth)
                      + "\n\n" + RemoteClientApproval::getQuestionText (address);

    // In this order the buttons give accept (1), deny (2) and block (0).
    request.buttons = { { RemoteClientApproval::acceptButton, true },
                        { RemoteClientApproval::denyButton, true },
                        { RemoteClientApproval::blockButton, true } };

    request.dismissResult = RemoteClientApproval::deny;
    request.returnKeyButton = 1;
    request.buttonsTakeFocus = false;
    request.takeFocus = false;

    if (answer)
        request.callback = [answer = std::move (answer)] (int result, juce::String) { answer (result); };

    return request;
}

juce::String RemoteClientApprovalDialog::findNodeName (const maronel::network::NodeStateManager& nodes, const juce::String& address)
{
    juce::String name;

    // Every user's nodes on this machine share its addresses: none of them names another user's peer.
    if (maronel::network::PeerLocation::isLocalUserKey (address))
        return name;

    nodes.forEachNode ([&] (maronel::network::INode& node)
    {
        if (name.isEmpty() && node.getAddress() == address)
            name = node.getName();
    });

    return name;
}

juce::String RemoteClientApprovalDialog::getNameLine (const juce::String& nodeName, const juce::Font& font, float width)
{
    const auto cleaned = maronel::network::cleanPeerName (nodeName);

    if (cleaned.isEmpty())
        return noNameLine;

    // What the peer says of itself over unauthenticated UDP, never to be read as what the system knows.
    const auto line = [] (const juce::String& name) { return "It says it is \"" + name + "\""; };

    if (font.getStringWidthFloat (line (cleaned)) <= width)
        return line (cleaned);

    // Cut whole characters until the name and its ellipsis fit the line.
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

    for (auto length = cleaned.length() - 1; length > 0; --length)
        if (const auto cut = line (cleaned.substring (0, length).trimEnd() + ellipsis); font.getStringWidthFloat (cut) <= width)
            return cut;

    return line (ellipsis);
}

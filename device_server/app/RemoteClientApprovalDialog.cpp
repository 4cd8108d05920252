#include "device_server/app/RemoteClientApprovalDialog.h"

#include "shared/network/nodes/NodeStateManager.h"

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
    request.message = RemoteClientApproval::getQuestionText (address, nodeName);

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

    nodes.forEachNode ([&] (maronel::network::INode& node)
    {
        if (name.isEmpty() && node.getAddress() == address)
            name = node.getName();
    });

    return name;
}

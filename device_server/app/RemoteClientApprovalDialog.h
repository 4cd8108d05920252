#pragma once

#include "device_server/app/AlertWindowManager.h"
#include "device_server/app/RemoteClientApproval.h"

namespace maronel::network { class NodeStateManager; }

/** The question the device server asks about a client on another machine (or of another user of this
    machine): "ACCEPT CONNECTION REQUEST" with the name the client gives itself on a line of its own
    (getNameLine: "It says it is ..."), the question with its address (or its user) as the system gives
    it, and the buttons ACCEPT, DENY and BLOCK.

    Only a click on ACCEPT lets the client in: Return means DENY and no button takes keyboard focus;
    Escape, the close button and an alert that replaces the dialog count as DENY (asked again next
    time); only a click on BLOCK blocks the address. The dialog comes up without taking keyboard focus
    from another program. A question that times out unanswered is taken away, on the screen or still
    to come.

    Message thread only; the alert helper outlives the dialog.
*/
class RemoteClientApprovalDialog
{
public:
    /** The node name of the client at an address, or empty when it is not known. */
    using NameLookup = std::function<juce::String (const juce::String& address)>;

    RemoteClientApprovalDialog (deviceserver::AlertWindowManager& alerts, NameLookup nameLookup = {});
    ~RemoteClientApprovalDialog();

    /** Shows the question; the answer (an RemoteClientApproval::Answer) comes through the callback. */
    void ask (const juce::String& address, RemoteClientApproval::AnswerCallback answer);

    /** ask() as the approval logic takes it. */
    RemoteClientApproval::Asker getAsker();

    /** The request the dialog shows. */
    static shared::ui::AlertWindowManager::Request createRequest (const juce::String& address, const juce::String& nodeName,
                                                        RemoteClientApproval::AnswerCallback answer);

    /** The line that shows a peer's node name as what the peer says of itself, apart from the address
        the system gives for its socket: It says it is "<name>", cleaned as peers' names are and cut with
        an ellipsis so that it takes one line of that width in that font; noNameLine when nodeName is
        empty. The name stays in its quotes on its own line: it can never read as a line of the question.
    */
    static constexpr const char* noNameLine = "It gives no name";
    static juce::String getNameLine (const juce::String& nodeName, const juce::Font& font, float width);

    /** Wide enough for a short name, narrower than the alert's text. */
    static constexpr int maximumNameLineWidth = shared::ui::AlertWindowManager::windowWidth - 140;

    /** The name of a node of the table at the address, or empty; always empty for another user of
        this machine, whose address every local node shares.
    */
    static juce::String findNodeName (const maronel::network::NodeStateManager& nodes, const juce::String& address);

private:
    deviceserver::AlertWindowManager& alerts;
    NameLookup nameLookup;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (RemoteClientApprovalDialog)
};

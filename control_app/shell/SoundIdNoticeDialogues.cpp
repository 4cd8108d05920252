#include "control_app/shell/SoundIdNoticeDialogues.h"
#include "control_app/shell/DeviceCommandSender.h"

#include "shared/model/devices/CommandManager.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"

#include <utility>

namespace treeIds = shared::treeIds;
using shared::ui::AlertWindowManager;
using maronel::network::TransportMode;

namespace
{
    const juce::Identifier profListFull { "profListFull" };

    enum ImportChoice
    {
        cancelImport = 0,
        createNewProfile = 1,
        overwriteProfile = 2
    };

    enum ConfirmChoice
    {
        cancelOverwrite = 0,
        goBack = 1,
        confirmOverwrite = 2
    };
}

SoundIdNoticeDialogues::SoundIdNoticeDialogues (AlertWindowManager& alertManager, maronel::network::NetworkController& networkController,
                                                std::function<juce::Component*()> getMainWindow)
    : alerts (alertManager), controller (networkController), mainWindow (std::move (getMainWindow))
{
}

SoundIdNoticeDialogues::~SoundIdNoticeDialogues()
{
    *alive = false;

    // Their alerts must not show components that are gone.
    for (auto number : { overwriteAlert, waitBoxAlert })
        if (number >= 0)
            alerts.dismissAlertWindow (number);
}

void SoundIdNoticeDialogues::setDevice (const juce::ValueTree& deviceNode, shared::ValueModelServicePtr valueModels)
{
    device = deviceNode;
    service = std::move (valueModels);
    profiles = device.getChildWithName (treeIds::State).getChildWithName (treeIds::Profiles);
    nameFilter.target = std::make_unique<shared::ui::ProfileNameTextEditorFilter> (profiles, service);
}

void SoundIdNoticeDialogues::setMainWindowState (juce::ValueTree mainWindowState)
{
    windowState = std::move (mainWindowState);
}

int SoundIdNoticeDialogues::showQuestion (AlertWindowManager::Request request)
{
    request.associatedComponent = getAssociatedComponent();
    request.replacedResult = pushedOffResult;
    questionAlert = alerts.showAlertWindow (std::move (request));
    return questionAlert;
}

void SoundIdNoticeDialogues::withdrawQuestion()
{
    // Its callbacks belong to the old number, so dismissing its alerts answers nothing.
    ++questionNumber;

    for (auto* number : { &questionAlert, &overwriteAlert })
        if (const auto alert = std::exchange (*number, -1); alert >= 0)
            alerts.dismissAlertWindow (alert);
}

juce::Component* SoundIdNoticeDialogues::getAssociatedComponent() const
{
    return mainWindow != nullptr ? mainWindow() : nullptr;
}

//==============================================================================
void SoundIdNoticeDialogues::onMeasurementRequest (int token)
{
    withdrawQuestion();
    questionToken = token;

    AlertWindowManager::Request request;
    request.title = "Measurement Mode";
    request.message = "Would you like to enter measurement mode?";
    request.buttons = { { "OKAY", true }, { "CANCEL", true } };
    request.callback = forCurrentQuestion ([this] (int result, const juce::String&)
    {
        if (result == 1)
            sendNewMeasurementCommand();

        sendMeasureAnswer (result == 1);
    });

    showQuestion (std::move (request));
}

void SoundIdNoticeDialogues::onImportProfileRequest (const juce::String& profileName, int token)
{
    withdrawQuestion();
    questionToken = token;
    const auto incomingName = maronel::network::cleanPeerName (profileName);

    AlertWindowManager::Request request;
    request.title = "IMPORT PROFILE";
    request.message = "It appears you are importing a Profile from Sonarworks SoundID Reference Software. "
                      "Would you like to create a new Profile or overwrite an existing Profile?";
    request.buttons = { { "CREATE A NEW PROFILE", ! (bool) windowState[profListFull] },
                        { "OVERWRITE EXISTING PROFILE", true },
                        { "CANCEL", true } };
    request.callback = forCurrentQuestion ([this, incomingName] (int result, const juce::String&)
    {
        if (result == createNewProfile)
            showNewProfileNaming (incomingName);
        else if (result == overwriteProfile && profiles.isValid())
            showOverwriteDialogue (incomingName);
        else
            sendRefusal(); // cancelled, or nothing to overwrite: the server must not wait for ever
    });

    showQuestion (std::move (request));
}

void SoundIdNoticeDialogues::showNewProfileNaming (const juce::String& incomingName)
{
    AlertWindowManager::Request request;
    request.title = "SAVE NEW PROFILE";
    request.buttons = { { "SAVE PROFILE", true }, { "CANCEL", true } };
    request.editorText = incomingName;
    request.acceptsEditorText = [] (const juce::String& text) { return text.trim().isNotEmpty(); };  // a profile needs a name
    request.callback = forCurrentQuestion ([this] (int result, const juce::String& text)
    {
        if (result == 1)
            sendImportAnswer (false, text.trim(), 0);
        else
            sendRefusal();
    });

    showQuestion (std::move (request));
    alerts.setTextEditorFilter (&nameFilter);
}

void SoundIdNoticeDialogues::showOverwriteDialogue (const juce::String& incomingName)
{
    overwriteDialogue = std::make_unique<ProfileOverwriteDialogueComponent> (profiles, service, incomingName);
    overwriteDialogue->setSize (ProfileOverwriteDialogueComponent::defaultWidth, ProfileOverwriteDialogueComponent::defaultHeight);

    // OK follows the dialogue's selection while the dialogue is inside the alert that shows.
    auto* dialogue = overwriteDialogue.get();
    dialogue->onSelectionChanged = [this, dialogue] (bool complete)
    {
        if (auto* window = alerts.getCurrentAlertWindow(); window != nullptr && dialogue->getParentComponent() == window)
            if (auto* ok = window->findButton (1))
                ok->setEnabled (complete);
    };

    auto request = makeOverwriteRequest (*dialogue);
    request.callback = forCurrentQuestion ([this, incomingName] (int result, const juce::String&)
    {
        int index = 0;
        juce::String selectedText, newName;

        if (result == 1 && overwriteDialogue != nullptr && overwriteDialogue->getSelection (index, selectedText, newName))
        {
            overwriteDialogue.reset();
            showConfirmation (index, selectedText, newName, incomingName);
        }
        else
        {
            sendRefusal();
        }
    });

    overwriteAlert = showQuestion (std::move (request));
}

void SoundIdNoticeDialogues::showConfirmation (int index, const juce::String& selectedText, const juce::String& newName,
                                               const juce::String& incomingName)
{
    auto request = makeConfirmationRequest (selectedText, newName);
    request.callback = forCurrentQuestion ([this, index, newName, incomingName] (int result, const juce::String&)
    {
        if (result == confirmOverwrite)
            sendImportAnswer (true, newName, index);
        else if (result == goBack)
            showOverwriteDialogue (incomingName);
        else
            sendRefusal();
    });

    showQuestion (std::move (request));
}

AlertWindowManager::Request SoundIdNoticeDialogues::makeOverwriteRequest (ProfileOverwriteDialogueComponent& dialogue)
{
    AlertWindowManager::Request request;
    request.title = "OVERWRITE PROFILE?";
    request.buttons = { { "OK", dialogue.hasSelection() }, { "CANCEL", true } };
    request.customComponent = &dialogue;
    return request;
}

AlertWindowManager::Request SoundIdNoticeDialogues::makeConfirmationRequest (const juce::String& selectedText, const juce::String& newName)
{
    AlertWindowManager::Request request;
    request.title = "CONFIRM";
    request.message = " Once completed this operation cannot be undone. Are you sure you want to overwrite '"
                      + selectedText + "' with '" + newName + "'?";
    request.buttons = { { "BACK", true }, { "CONFIRM", true }, { "CANCEL", true } };
    return request;
}

void SoundIdNoticeDialogues::onImportStatus (const juce::String& text)
{
    alerts.showAlertWindow ("SoundID Reference Profile Import Error", maronel::network::cleanPeerName (text), { { "OKAY", true } },
                            juce::MessageBoxIconType::NoIcon, getAssociatedComponent(), {});
}

void SoundIdNoticeDialogues::onConnectedDevices()
{
    waitBox = std::make_unique<LoadingWheel> (waitText);
    waitBox->setSize (waitBoxWidth, waitBoxHeight);

    const auto number = alerts.showAlertWindow ({}, {}, { { "CANCEL", true } }, juce::MessageBoxIconType::NoIcon,
                                                getAssociatedComponent(), {}, {}, waitBox.get());
    waitBoxAlert = number;
    dismissWaitBox = [this, number] { alerts.dismissAlertWindow (number); };
}

void SoundIdNoticeDialogues::onExportAborted()
{
    if (auto dismiss = std::exchange (dismissWaitBox, nullptr))
        dismiss();
}

//==============================================================================
void SoundIdNoticeDialogues::sendMeasureAnswer (bool accepted)
{
    shared::messages::SoundIdMeasureMessage answer;
    answer.measureValue = accepted ? 1 : 0;
    answer.questionToken = questionToken;
    controller.sendMessage (answer, TransportMode::TcpToAllConnections, -1);
}

void SoundIdNoticeDialogues::sendImportAnswer (bool overwrite, const juce::String& name, int index)
{
    shared::messages::SoundIdImportProfileMessage answer;
    answer.accepted = 1;
    answer.importMode = overwrite ? 1 : 0;
    answer.profileName = name.toUpperCase();
    answer.profileIndex = overwrite ? index : 0;
    answer.questionToken = questionToken;
    controller.sendMessage (answer, TransportMode::TcpToAllConnections, -1);
}

void SoundIdNoticeDialogues::sendRefusal()
{
    shared::messages::SoundIdImportProfileMessage refusal; // {0, 0, "", 0}
    refusal.questionToken = questionToken;
    controller.sendMessage (refusal, TransportMode::TcpToAllConnections, -1);
}

void SoundIdNoticeDialogues::sendNewMeasurementCommand()
{
    DeviceCommandSender (controller).send (device, shared::CommandManager::newProfile,
                                           { juce::String (newMeasurementName).toUpperCase() });
}

#pragma once

#include "control_app/panels/profiles/ProfileOverwriteDialogueComponent.h"
#include "control_app/shell/LoadingWheel.h"
#include "shared/gui/AlertWindowManager.h"
#include "shared/gui/ProfileNameTextEditorFilter.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/network/controller/NetworkController.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** The user's side of the SoundID notices that a device server forwards: the measurement and
    profile-import questions, the import error and the wait box while SoundID connects. Answers go back
    as messages 108 and 109 to every connected server; an accepted measurement first has the device's
    server create the new profile (command 106).

        SoundIdNoticeDialogues soundId (alerts, controller, [this] { return mainWindow.get(); });
        soundId.setDevice (device, service);            // whenever the bound device changes
        soundId.setMainWindowState (windowState);
        soundId.onImportProfileRequest ("ROOM 2", token); // from the device client's notice

    Each answer sends back the token of the question it answers. Only the user answers: a question
    that a later one replaces (or another alert pushes off the screen) is withdrawn, never answered on
    the user's behalf; closing a question's alert is the user's refusal.

    Message thread only.
*/
class SoundIdNoticeDialogues
{
public:
    /** The alerts and the controller must outlive this (an alert of this that is still to come or up
        when it goes is dismissed unanswered); mainWindow gives the window the alerts are
        centred on, or null.
    */
    SoundIdNoticeDialogues (shared::ui::AlertWindowManager& alerts, maronel::network::NetworkController& controller,
                            std::function<juce::Component*()> mainWindow);
    ~SoundIdNoticeDialogues();

    /** The bound device node, or an invalid tree. */
    void setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service);

    /** The main window's state: its "profListFull" disables creating a new profile. */
    void setMainWindowState (juce::ValueTree mainWindowState);

    void onMeasurementRequest (int questionToken);
    void onImportProfileRequest (const juce::String& profileName, int questionToken);
    void onImportStatus (const juce::String& text);
    void onConnectedDevices();
    void onExportAborted();

    static constexpr const char* newMeasurementName = "New Measurement";
    static constexpr const char* waitText = "TAVRA Control is connecting with SoundID Reference, please wait...";
    static constexpr int waitBoxWidth = 350, waitBoxHeight = 150;

    /** The overwrite alert around the dialogue and the confirmation that follows it, as they show
        (without their answers).
    */
    static shared::ui::AlertWindowManager::Request makeOverwriteRequest (ProfileOverwriteDialogueComponent& dialogue);
    static shared::ui::AlertWindowManager::Request makeConfirmationRequest (const juce::String& selectedText, const juce::String& newName);

    /** What is owned for the alerts: null before the first and after it was deleted. */
    ProfileOverwriteDialogueComponent* getOverwriteDialogue() const noexcept    { return overwriteDialogue.get(); }
    LoadingWheel* getWaitBox() const noexcept                                   { return waitBox.get(); }

private:
    /** Always handed to the alerts in place of the profile-name filter, which is remade with every
        device: the alerts keep the pointer they were given for good.
    */
    class NameFilter : public juce::TextEditor::InputFilter
    {
    public:
        juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
        {
            return target != nullptr ? target->filterNewText (editor, newInput) : newInput;
        }

        std::unique_ptr<shared::ui::ProfileNameTextEditorFilter> target;
    };

    void showNewProfileNaming (const juce::String& incomingName);
    void showOverwriteDialogue (const juce::String& incomingName);
    void showConfirmation (int index, const juce::String& selectedText, const juce::String& newName, const juce::String& incomingName);

    /** Takes the question that is up (every alert of it) off the screen unanswered. */
    void withdrawQuestion();

    /** Shows one step of the current question. */
    int showQuestion (shared::ui::AlertWindowManager::Request request);

    void sendMeasureAnswer (bool accepted);
    void sendImportAnswer (bool overwrite, const juce::String& name, int index);
    void sendRefusal();
    void sendNewMeasurementCommand();

    juce::Component* getAssociatedComponent() const;

    /** What a question's alert finishes with when another alert pushes it off the screen. */
    static constexpr int pushedOffResult = -1;

    /** A callback that runs only while this lives, the question it was made for is the current one
        and the user (not another alert) ended it.
    */
    template <typename Function>
    shared::ui::AlertWindowManager::Callback forCurrentQuestion (Function function)
    {
        return [this, flag = alive, question = questionNumber, function] (int result, juce::String text)
        {
            if (*flag && question == questionNumber && result != pushedOffResult)
                function (result, text);
        };
    }

    shared::ui::AlertWindowManager& alerts;
    maronel::network::NetworkController& controller;
    std::function<juce::Component*()> mainWindow;

    juce::ValueTree device, profiles, windowState;
    shared::ValueModelServicePtr service;
    NameFilter nameFilter;

    std::unique_ptr<ProfileOverwriteDialogueComponent> overwriteDialogue;
    std::unique_ptr<LoadingWheel> waitBox;
    std::function<void()> dismissWaitBox;
    int overwriteAlert = -1, waitBoxAlert = -1; // the alerts that show them
    int questionNumber = 0, questionToken = 0;  // the current question, as this and as its server count it
    int questionAlert = -1;                     // the alert of its current step

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SoundIdNoticeDialogues)
};

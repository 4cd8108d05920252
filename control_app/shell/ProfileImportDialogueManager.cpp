/*
 * Leads an import from a path or a chooser through a series of questions to one command for the
 * device. The file is checked on a background thread; then the user names the profile, settles
 * unsaved changes and, when overwriting, picks and confirms a slot. Each delayed answer carries
 * the importNumber it was asked under and does nothing once a newer import has raised it. From the
 * naming step on, the choices made so far sit in pending. An import that finishes or is given up
 * goes through end(), which tells onImportEnded.
 */
#include "control_app/shell/ProfileImportDialogueManager.h"

#include "control_app/shell/ProfileExportDialogue.h"
#include "control_app/shell/ProfileFileCheck.h"
#include "control_app/shell/WindowManager.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/model/profiles/ProfileExporter.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

ProfileImportDialogueManager::ProfileImportDialogueManager()
    : chooserFolder (ProfileExportDialogue::getFirstFolder())
{
    chooseFile = [this] (juce::Component* owner, FileChosen onChosen)
    {
        chooser = std::make_unique<juce::FileChooser> ("PROFILE IMPORT", chooserFolder, "*.tpf", true, false, owner);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this, flag = alive, onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
                              {
                                  // The flag guards only the folder here. onChosen is called in
                                  // either case and has to make its own check that the manager
                                  // still exists.
                                  if (*flag && fc.getResult() != juce::File())
                                      chooserFolder = fc.getResult().getParentDirectory();

                                  onChosen (fc.getResult());   // none when cancelled
                              });
    };
}

ProfileImportDialogueManager::~ProfileImportDialogueManager()
{
    *alive = false;
}

ProfileDialogueHost ProfileImportDialogueManager::hostOf (WindowManager& windowManager)
{
    // The lambda keeps a bare pointer, so the window manager must outlive each copy of the
    // returned host. Its sendCommand is looked up at each call, so one set later still takes
    // effect; without one the call returns false.
    auto* manager = &windowManager;
    return { &windowManager.getAlertWindowManager(), windowManager.getOpenWindow (WindowManager::mainWindowId),
             windowManager.getWindowState (WindowManager::mainWindowId),
             [manager] (const juce::ValueTree& target, int commandId, const juce::Array<juce::var>& arguments)
             {
                 return manager->sendCommand != nullptr && manager->sendCommand (target, commandId, juce::var (arguments));
             } };
}

void ProfileImportDialogueManager::importProfile (WindowManager& windowManager, const juce::ValueTree& deviceNode,
                                                  shared::ValueModelServicePtr valueModels, const juce::String& path)
{
    importProfile (hostOf (windowManager), deviceNode, std::move (valueModels), path);
}

void ProfileImportDialogueManager::importProfile (const ProfileDialogueHost& dialogueHost, const juce::ValueTree& deviceNode,
                                                  shared::ValueModelServicePtr valueModels, const juce::String& path)
{
    // Whatever an earlier import still waits for is dropped from here on.
    ++importNumber;
    // Cleared here because a check still running for the earlier import will find its number
    // outdated and never reach fileChecked().
    checking = false;

    if (! deviceNode.isValid())
        return end();

    host = dialogueHost;
    device = deviceNode;
    models = std::move (valueModels);
    // Kept as a member because askForName() gives the alert manager only a bare pointer to it.
    nameFilter = std::make_unique<shared::ui::ProfileNameTextEditorFilter> (profilesOf (device), models);

    if (path.isEmpty())
    {
        if (chooseFile == nullptr)
            return end();

        // A chosen file re-enters importProfile() with its path, which takes a new number and goes
        // straight on to the file check. The callback brings its own copies of the host, device
        // and models for that second call.
        chooseFile (host.mainWindow, [this, flag = alive, number = importNumber, chosenHost = host, chosenDevice = device,
                                      chosenModels = models] (const juce::File& file)
        {
            // The flag is tested first, since importNumber belongs to an object that may be gone
            // by now.
            if (! *flag || number != importNumber)
                return;

            if (file == juce::File())
                end();
            else
                importProfile (chosenHost, chosenDevice, chosenModels, file.getFullPathName());
        });

        return;
    }

    // Without alerts no name could be asked for, so the import ends before the file is read.
    if (host.alerts == nullptr)
        return end();

    checkFile (path);
}

void ProfileImportDialogueManager::checkFile (const juce::String& path)
{
    checking = true;

    // Reading, decrypting and parsing a file of up to 8 MB is work for another thread; the answer comes
    // back to the message thread and counts only while no later import replaced this one.
    fileChecks.addJob ([path, key = shared::getProfileFileKey(), flag = alive, number = importNumber, manager = this]
    {
        // Runs on the pool's thread and uses only captured values. The manager pointer is passed
        // on but not followed until the message thread has tested the flag.
        const auto refusal = ProfileFileCheck::whyNotImportable (juce::File (path), key);

        juce::MessageManager::callAsync ([path, refusal, flag, number, manager]
        {
            if (*flag && number == manager->importNumber)
                manager->fileChecked (refusal, path);
        });
    });
}

void ProfileImportDialogueManager::fileChecked (const juce::String& refusal, const juce::String& path)
{
    checking = false;

    if (refusal.isEmpty())
        return askForName (path);

    juce::Logger::writeToLog ("Profile not imported: " + ProfileFileCheck::describe (path, refusal));
    // The import counts as ended only when this alert is answered, not when it appears.
    ask ("INVALID PROFILE DATA", "The profile data is invalid. Please select a valid profile.\n\n" + path + ": " + refusal,
         { { "OKAY", true } }, [this] (int, const juce::String&) { end(); });
}

void ProfileImportDialogueManager::ask (const juce::String& title, const juce::String& message,
                                        std::vector<shared::ui::AlertButtonSpec> buttons,
                                        std::function<void (int result, const juce::String& text)> answered,
                                        const juce::String& editorText, juce::Component* customComponent)
{
    if (host.alerts == nullptr)
        return end();

    shared::ui::AlertWindowManager::Request request;
    request.title = title;
    request.message = message;
    request.buttons = std::move (buttons);
    request.associatedComponent = host.mainWindow;
    request.editorText = editorText;
    request.customComponent = customComponent;

    // A question that another alert pushes away ends the import as CANCEL would, so that whatever waits
    // for the import to end is not kept waiting for ever.
    request.answerWhenReplaced = true;
    // The number is the one current when the question is put, so a late answer to a replaced
    // import's alert is dropped.
    request.callback = [this, flag = alive, number = importNumber, answered = std::move (answered)] (int result, juce::String text)
    {
        if (*flag && number == importNumber)
            answered (result, text);
    };

    host.alerts->showAlertWindow (std::move (request));
}

void ProfileImportDialogueManager::end()
{
    if (onImportEnded != nullptr)
        onImportEnded();
}

juce::String ProfileImportDialogueManager::suggestName (const juce::String& path)
{
    // Takes either kind of separator, and only the last dot ends the name: "C:\sets\Live.v2.tpf"
    // gives "Live.v2". A file called just ".tpf" gives an empty suggestion.
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
}

juce::ValueTree ProfileImportDialogueManager::profilesOf (const juce::ValueTree& deviceNode) const
{
    // A missing State or Profiles gives an invalid tree, which callers can loop over or query as
    // if it were empty.
    return deviceNode.getChildWithName (ids::State).getChildWithName (ids::Profiles);
}

bool ProfileImportDialogueManager::hasNamedProfile (const juce::ValueTree& profiles)
{
    // Profiles also holds parameters of its own, such as the one for unsaved changes, hence the
    // type test. Slots with an empty name do not count.
    for (const auto& profile : profiles)
        if (profile.hasType (ids::Profile) && shared::tree::findChildParameter (profile, parameterNames::profileName)[ids::value].toString().isNotEmpty())
            return true;

    return false;
}

void ProfileImportDialogueManager::askForName (const juce::String& path)
{
    // A state without this property counts as a list with room, so a new profile can be created.
    const auto listFull = (bool) host.mainWindowState.getProperty ("profListFull", false);

    ask ("NAME PROFILE", {},
         { { "CREATE NEW PROFILE", ! listFull }, { "OVERWRITE EXISTING PROFILE", hasNamedProfile (profilesOf (device)) }, { "CANCEL", true } },
         [this, path] (int result, const juce::String& text) { nameAnswered (result, text, path); },
         suggestName (path));

    // Before the alert comes up: its editor shows the name upper-case and within the name's length.
    host.alerts->setTextEditorFilter (nameFilter.get());
}

void ProfileImportDialogueManager::nameAnswered (int result, const juce::String& text, const juce::String& path)
{
    // The answers follow the buttons in askForName(): 0 is CANCEL, 1 creates a new profile, and
    // anything else overwrites.
    if (result == 0)
        return end();

    const auto state = device.getChildWithName (ids::State);
    auto node = state;

    // Looks for an enclosing Node only to learn whether there is one. A device taken out of its
    // tree while the alert was open has none, and the import ends.
    while (node.isValid() && ! node.hasType (ids::Node))
        node = node.getParent();

    if (! state.isValid() || ! node.isValid())
        return end();

    const auto profiles = profilesOf (device);
    // A missing parameter has no value and reads as false, so no question about saving follows.
    const auto unsaved = (bool) shared::tree::findChildParameter (profiles, parameterNames::unsavedChanges)[ids::value];

    // A profile without a name would be an empty-looking slot that the list never shows; names are upper case.
    pending = { result == 1, (text.isEmpty() ? juce::String (defaultProfileName) : text).toUpperCase(), path, device, state };

    // Saving is offered only if there are unsaved changes, at least one named profile and a
    // current profile to store; otherwise the import goes ahead at once.
    if (! (unsaved && hasNamedProfile (profiles) && shared::getCurrentProfile (state).isValid()))
    {
        sendImport();
        return;
    }

    ask ("UNSAVED CHANGES", "You have unsaved changes. Would you like to save the current profile before importing a new one?",
         { { "SAVE", true }, { "DISCARD", true }, { "CANCEL", true } },
         [this] (int answer, const juce::String&)
         {
             if (answer == 1)
             {
                 // The import follows once the device has stored the current profile.
                 saveDone.start (pending.state.getChildWithName (ids::Profiles), [this, number = importNumber]
                 {
                     // Another import may have begun while the device was storing; this one must
                     // not be sent then.
                     if (number == importNumber)
                         sendImport();
                 });

                 // Sent after the wait has been set up, so that a quick completion is not missed.
                 if (host.sendCommand != nullptr)
                     host.sendCommand (pending.device, saveProfileCommand, { 0 });
             }
             else if (answer == 2)
             {
                 // DISCARD just skips the save; no command of its own goes to the device.
                 sendImport();
             }
             else
             {
                 end();
             }
         });
}

void ProfileImportDialogueManager::send (const juce::Array<juce::var>& arguments)
{
    if (host.sendCommand != nullptr)
        host.sendCommand (pending.device, importProfileCommand, arguments);
}

void ProfileImportDialogueManager::sendImport()
{
    // An overwrite still lacks its slot, so nothing is sent yet and calling end() is left to the
    // dialogues that follow.
    if (! pending.createNew)
        return showOverwriteDialogue();

    // The arguments are name, path and slot. A new profile has -1 for the slot, as in "LIVE",
    // "/home/me/live.tpf", -1; an overwrite sends the chosen index instead.
    send ({ pending.name, pending.path, -1 });
    end();
}

void ProfileImportDialogueManager::showOverwriteDialogue()
{
    if (host.alerts == nullptr)
        return end();

    // Made afresh on each visit, also when BACK leads here, and given pending.name again rather
    // than a name edited before. It stays owned here, as the alert gets only a bare pointer.
    overwriteDialogue = std::make_unique<ProfileOverwriteDialogueComponent> (pending.state.getChildWithName (ids::Profiles), models, pending.name);
    overwriteDialogue->setSize (ProfileOverwriteDialogueComponent::defaultWidth, ProfileOverwriteDialogueComponent::defaultHeight);

    ask ("OVERWRITE PROFILE?", {}, { { "OK", true }, { "CANCEL", true } },
         [this] (int result, const juce::String&)
         {
             int slot = -1;
             juce::String selectedName, newName;

             // OK without a selection ends the import just as CANCEL does. An empty new name falls
             // back to the one from the naming question.
             if (result == 1 && overwriteDialogue != nullptr && overwriteDialogue->getSelection (slot, selectedName, newName))
                 confirmOverwrite (slot, selectedName, newName.isNotEmpty() ? newName : pending.name);
             else
                 end();
         },
         {}, overwriteDialogue.get());
}

void ProfileImportDialogueManager::confirmOverwrite (int slotIndex, const juce::String& selectedName, const juce::String& name)
{
    // The question names what will be written: the name as the dialogue left it.
    ask ("CONFIRM",
         " Once completed this operation cannot be undone. Are you sure you want to overwrite '" + selectedName + "' with '" + name + "'?",
         { { "BACK", true }, { "CONFIRM", true }, { "CANCEL", true } },
         [this, slotIndex, name] (int result, const juce::String&)
         {
             // Returns without end(), because the import is still under way.
             if (result == 1)
                 return showOverwriteDialogue();

             if (result == 2)
             {
                 // Sends the name that was confirmed, which may differ from pending.name if it was
                 // edited in the dialogue.
                 send ({ name, pending.path, slotIndex });
                 // After CANCEL the component is kept instead, until the next overwrite replaces
                 // it or the manager goes.
                 overwriteDialogue.reset();
             }

             end();
         });
}

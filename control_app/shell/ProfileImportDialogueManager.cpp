#include "control_app/shell/ProfileImportDialogueManager.h"

#include "control_app/shell/WindowManager.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/model/profiles/ProfileExporter.h"
#include "shared/model/profiles/ProfileFile.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

ProfileImportDialogueManager::ProfileImportDialogueManager()
{
    chooseFile = [this] (juce::Component* owner, FileChosen onChosen)
    {
        chooser = std::make_unique<juce::FileChooser> ("PROFILE IMPORT", juce::File(), "*.tpf", true, false, owner);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
                              {
                                  if (fc.getResult() != juce::File())
                                      onChosen (fc.getResult());
                              });
    };
}

ProfileImportDialogueManager::~ProfileImportDialogueManager()
{
    *alive = false;
}

ProfileDialogueHost ProfileImportDialogueManager::hostOf (WindowManager& windowManager)
{
    auto* manager = &windowManager;
    return { &windowManager.getAlertWindowManager(), windowManager.getOpenWindow (WindowManager::mainWindowId),
             windowManager.getWindowState (WindowManager::mainWindowId),
             [manager] (const juce::ValueTree& target, int commandId, const juce::Array<juce::var>& arguments)
             {
                 return manager->sendCommand != nullptr && manager->sendCommand (target, commandId, arguments);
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
    if (! deviceNode.isValid())
        return;

    host = dialogueHost;
    device = deviceNode;
    models = std::move (valueModels);
    nameFilter = std::make_unique<shared::ui::ProfileNameTextEditorFilter> (profilesOf (device), models);

    if (path.isEmpty())
    {
        if (chooseFile != nullptr)
            chooseFile (host.mainWindow, [this, flag = alive, chosenHost = host, chosenDevice = device, chosenModels = models] (const juce::File& file)
            {
                if (*flag)
                    importProfile (chosenHost, chosenDevice, chosenModels, file.getFullPathName());
            });

        return;
    }

    if (host.alerts == nullptr)
        return;

    if (! isImportable (juce::File (path)))
    {
        host.alerts->showAlertWindow ("INVALID PROFILE DATA", "The profile data is invalid. Please select a valid profile.",
                                      { { "OKAY", true } }, juce::MessageBoxIconType::WarningIcon, host.mainWindow, nullptr);
        return;
    }

    askForName (path);
}

bool ProfileImportDialogueManager::isImportable (const juce::File& file)
{
    // A file that does not decrypt or parse gives no tree, and so no "State" either.
    const auto devices = shared::readProfileFile (file, true, "Devices");
    return devices.getChildWithName (ids::Device).getChildWithName (ids::State).isValid();
}

juce::String ProfileImportDialogueManager::suggestName (const juce::String& path)
{
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
}

juce::ValueTree ProfileImportDialogueManager::profilesOf (const juce::ValueTree& deviceNode) const
{
    return deviceNode.getChildWithName (ids::State).getChildWithName (ids::Profiles);
}

bool ProfileImportDialogueManager::hasNamedProfile (const juce::ValueTree& profiles)
{
    for (const auto& profile : profiles)
        if (profile.hasType (ids::Profile) && shared::tree::findChildParameter (profile, parameterNames::profileName)[ids::value].toString().isNotEmpty())
            return true;

    return false;
}

void ProfileImportDialogueManager::askForName (const juce::String& path)
{
    const auto listFull = (bool) host.mainWindowState.getProperty ("profListFull", false);

    host.alerts->showAlertWindow ("NAME PROFILE", {},
                                  { { "CREATE NEW PROFILE", ! listFull }, { "OVERWRITE EXISTING PROFILE", hasNamedProfile (profilesOf (device)) },
                                    { "CANCEL", true } },
                                  juce::MessageBoxIconType::QuestionIcon, host.mainWindow,
                                  [this, flag = alive, path] (int result, juce::String text)
                                  {
                                      if (*flag)
                                          nameAnswered (result, text, path);
                                  },
                                  suggestName (path));

    // Before the alert comes up: its editor shows the name upper-case and within the name's length.
    host.alerts->setTextEditorFilter (nameFilter.get());
}

void ProfileImportDialogueManager::nameAnswered (int result, const juce::String& text, const juce::String& path)
{
    if (result == 0)
        return;

    const auto state = device.getChildWithName (ids::State);
    auto node = state;

    while (node.isValid() && ! node.hasType (ids::Node))
        node = node.getParent();

    if (! state.isValid() || ! node.isValid())
        return;

    const auto profiles = profilesOf (device);
    const auto unsaved = (bool) shared::tree::findChildParameter (profiles, parameterNames::unsavedChanges)[ids::value];

    // A profile without a name would be an empty-looking slot that the list never shows; names are upper case.
    pending = { result == 1, (text.isEmpty() ? juce::String (defaultProfileName) : text).toUpperCase(), path, device, state };

    if (! (unsaved && hasNamedProfile (profiles) && shared::getCurrentProfile (state).isValid()))
    {
        sendImport();
        return;
    }

    host.alerts->showAlertWindow ("UNSAVED CHANGES", "You have unsaved changes. Would you like to save the current profile before importing a new one?",
                                  { { "SAVE", true }, { "DISCARD", true }, { "CANCEL", true } },
                                  juce::MessageBoxIconType::QuestionIcon, host.mainWindow,
                                  [this, flag = alive] (int answer, juce::String)
                                  {
                                      if (! *flag)
                                          return;

                                      if (answer == 1)
                                      {
                                          // The import follows once the device has stored the current profile.
                                          saveDone.start (pending.state.getChildWithName (ids::Profiles), [this] { sendImport(); });

                                          if (host.sendCommand != nullptr)
                                              host.sendCommand (pending.device, saveProfileCommand, { 0 });
                                      }
                                      else if (answer == 2)
                                      {
                                          sendImport();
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
    if (pending.createNew)
        send ({ pending.name, pending.path, -1 });
    else
        showOverwriteDialogue();
}

void ProfileImportDialogueManager::showOverwriteDialogue()
{
    if (host.alerts == nullptr)
        return;

    overwriteDialogue = std::make_unique<ProfileOverwriteDialogueComponent> (pending.state.getChildWithName (ids::Profiles), models, pending.name);
    overwriteDialogue->setSize (ProfileOverwriteDialogueComponent::defaultWidth, ProfileOverwriteDialogueComponent::defaultHeight);

    host.alerts->showAlertWindow ("OVERWRITE PROFILE?", {}, { { "OK", true }, { "CANCEL", true } },
                                  juce::MessageBoxIconType::QuestionIcon, host.mainWindow,
                                  [this, flag = alive] (int result, juce::String)
                                  {
                                      if (! *flag || result != 1 || overwriteDialogue == nullptr)
                                          return;

                                      int slot = -1;
                                      juce::String selectedName, newName;

                                      if (overwriteDialogue->getSelection (slot, selectedName, newName))
                                          confirmOverwrite (slot, selectedName, newName.isNotEmpty() ? newName : pending.name);
                                  },
                                  {}, overwriteDialogue.get());
}

void ProfileImportDialogueManager::confirmOverwrite (int slotIndex, const juce::String& selectedName, const juce::String& name)
{
    // The question names what will be written: the name as the dialogue left it.
    host.alerts->showAlertWindow ("CONFIRM",
                                  " Once completed this operation cannot be undone. Are you sure you want to overwrite '" + selectedName
                                      + "' with '" + name + "'?",
                                  { { "BACK", true }, { "CONFIRM", true }, { "CANCEL", true } },
                                  juce::MessageBoxIconType::WarningIcon, host.mainWindow,
                                  [this, flag = alive, slotIndex, name] (int result, juce::String)
                                  {
                                      if (! *flag)
                                          return;

                                      if (result == 2)
                                      {
                                          send ({ name, pending.path, slotIndex });
                                          overwriteDialogue.reset();
                                      }
                                      else if (result == 1)
                                      {
                                          showOverwriteDialogue();
                                      }
                                  });
}

#pragma once

#include "control_app/panels/profiles/ProfileDialogueHost.h"
#include "control_app/panels/profiles/ProfileManagerDoneWaiter.h"
#include "control_app/panels/profiles/ProfileOverwriteDialogueComponent.h"
#include "control_app/shell/BackgroundJobThread.h"
#include "shared/gui/ProfileNameTextEditorFilter.h"
#include "shared/model/profiles/ProfileFileKey.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class WindowManager;

/** Imports a ".tpf" profile file into the bound device: checks the file, asks for the new profile's name
    or the profile to overwrite, offers to save unsaved changes first, and then sends the import command
    (9, [name, path, slot or -1]) to the device's server, which reads the file itself.

        ProfileImportDialogueManager imports;
        imports.importProfile (windowManager, device, valueModels, path);   // empty path: ask for a file

    The file is read and checked on a thread of its own, so that a large file or a slow disk never holds
    up the window. One import at a time: each call replaces what an earlier one left, whose answers are
    then dropped. Message thread only.
*/
class ProfileImportDialogueManager
{
public:
    using FileChosen = std::function<void (const juce::File&)>;

    static constexpr int importProfileCommand = 9, saveProfileCommand = 4;
    static constexpr const char* defaultProfileName = "NEW PROFILE";

    ProfileImportDialogueManager();
    ~ProfileImportDialogueManager();

    /** The alerts, the main window and the command sender of the window manager. */
    static ProfileDialogueHost hostOf (WindowManager& windowManager);

    void importProfile (WindowManager& windowManager, const juce::ValueTree& device, shared::ValueModelServicePtr models,
                        const juce::String& path);

    void importProfile (const ProfileDialogueHost& host, const juce::ValueTree& device, shared::ValueModelServicePtr models,
                        const juce::String& path);

    /** The name a file suggests: its name without folder and without what follows its last dot. */
    static juce::String suggestName (const juce::String& path);

    /** The import that ran last has ended: sent, refused, cancelled, or its question replaced by another
        alert. Not called for an import that a later one replaced.
    */
    std::function<void()> onImportEnded;

    /** Asks for the file to import (the platform's chooser unless replaced), owned by the given window. */
    std::function<void (juce::Component* owner, FileChosen onChosen)> chooseFile;

    ProfileOverwriteDialogueComponent* getOverwriteDialogue() const noexcept   { return overwriteDialogue.get(); }
    bool isWaitingForSave() const noexcept                                     { return saveDone.isWaiting(); }
    bool isCheckingFile() const noexcept                                       { return checking; }

private:
    struct PendingImport
    {
        bool createNew = true;
        juce::String name, path;
        juce::ValueTree device, state;
    };

    void checkFile (const juce::String& path);
    void fileChecked (const juce::String& refusal, const juce::String& path);
    void ask (const juce::String& title, const juce::String& message, std::vector<shared::ui::AlertButtonSpec> buttons,
              std::function<void (int result, const juce::String& text)> answered,
              const juce::String& editorText = {}, juce::Component* customComponent = nullptr);
    void end();
    void askForName (const juce::String& path);
    void nameAnswered (int result, const juce::String& text, const juce::String& path);
    void sendImport();
    void send (const juce::Array<juce::var>& arguments);
    void showOverwriteDialogue();
    void confirmOverwrite (int slotIndex, const juce::String& selectedName, const juce::String& name);
    juce::ValueTree profilesOf (const juce::ValueTree& device) const;
    static bool hasNamedProfile (const juce::ValueTree& profiles);

    ProfileDialogueHost host;
    juce::ValueTree device;
    shared::ValueModelServicePtr models;
    std::unique_ptr<shared::ui::ProfileNameTextEditorFilter> nameFilter;
    std::unique_ptr<ProfileOverwriteDialogueComponent> overwriteDialogue;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File chooserFolder;   // the folder of the file chosen last; at first the documents folder
    PendingImport pending;
    ProfileManagerDoneWaiter saveDone;
    int importNumber = 0;
    bool checking = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    // Last: its thread ends first, before anything a check's answer could reach.
    BackgroundJobThread fileChecks { "Profile checks" };

    JUCE_DECLARE_NON_COPYABLE (ProfileImportDialogueManager)
};

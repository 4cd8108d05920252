#pragma once

#include "control_app/panels/profiles/ProfileDialogueHost.h"
#include "control_app/panels/profiles/ProfileManagerDoneWaiter.h"
#include "control_app/panels/profiles/ProfileOverwriteDialogueComponent.h"
#include "shared/gui/ProfileNameTextEditorFilter.h"
#include "shared/model/values/ValueModelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WindowManager;

/** Imports a ".tpf" profile file into the bound device: checks the file, asks for the new profile's name
    or the profile to overwrite, offers to save unsaved changes first, and then sends the import command
    (9, [name, path, slot or -1]) to the device's server, which reads the file itself.

        ProfileImportDialogueManager imports;
        imports.importProfile (windowManager, device, valueModels, path);   // empty path: ask for a file

    One import at a time: each call replaces what an earlier one left. Message thread only.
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

    /** A profile file this program can import: it decrypts and holds a device's "State". */
    static bool isImportable (const juce::File& file);

    /** Asks for the file to import (the platform's chooser unless replaced), owned by the given window. */
    std::function<void (juce::Component* owner, FileChosen onChosen)> chooseFile;

    ProfileOverwriteDialogueComponent* getOverwriteDialogue() const noexcept   { return overwriteDialogue.get(); }
    bool isWaitingForSave() const noexcept                                     { return saveDone.isWaiting(); }

private:
    struct PendingImport
    {
        bool createNew = true;
        juce::String name, path;
        juce::ValueTree device, state;
    };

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
    PendingImport pending;
    ProfileManagerDoneWaiter saveDone;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ProfileImportDialogueManager)
};

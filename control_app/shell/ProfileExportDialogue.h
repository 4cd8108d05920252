#pragma once

#include "control_app/panels/profiles/ProfileDialogueHost.h"
#include "shared/model/profiles/ProfileExporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WindowManager;

/** Exports one profile slot of the bound device to a ".tpf" file the user names, through the shared
    profile exporter (which recalls the slot first when it is not the current profile).

        ProfileExportDialogue exports;
        exports.exportProfile (windowManager, -1, {});   // the current profile, under its own name

    The file chooser opens in the folder of the last export, at first the working folder. Whoever asks
    for another slot settles the current profile's unsaved changes first (the profiles panel does).
    Message thread only.
*/
class ProfileExportDialogue
{
public:
    using FileChosen = std::function<void (const juce::File&)>;

    ProfileExportDialogue();
    ~ProfileExportDialogue();

    void exportProfile (WindowManager& windowManager, int slotIndex, const juce::String& name);

    /** A negative slot exports the current profile under its own name. */
    void exportProfile (const ProfileDialogueHost& host, const juce::ValueTree& device, int slotIndex, const juce::String& name);

    /** Asks where to save (the platform's chooser unless replaced), preset to a file, owned by the window. */
    std::function<void (juce::Component* owner, const juce::File& preset, FileChosen onChosen)> chooseFile;

    const juce::File& getLastFolder() const noexcept          { return lastFolder; }
    shared::ProfileExporter* getExporter() const noexcept     { return exporter.get(); }

private:
    void write (const juce::ValueTree& device, int slotIndex, const juce::File& file);

    std::unique_ptr<shared::ProfileExporter> exporter;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder = juce::File::getCurrentWorkingDirectory();
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ProfileExportDialogue)
};

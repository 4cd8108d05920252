#pragma once

#include "control_app/panels/profiles/ProfileDialogueHost.h"
#include "shared/model/devices/PropertyListener.h"
#include "shared/model/profiles/ProfileExporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WindowManager;

/** Exports one profile slot of the bound device to a ".tpf" file the user names, through the shared
    profile exporter (which recalls the slot first when it is not the current profile).

        ProfileExportDialogue exports;
        exports.exportProfile (windowManager, -1, {});   // the current profile, under its own name

    The file chooser opens in the folder of the last export, at first the user's documents folder (else the
    home folder). Once the file is written, or could not be, an alert says so, naming the file. Whoever
    asks for another slot settles the current profile's unsaved changes first (the profiles panel does).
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

    /** Where a profile file chooser first opens: the user's documents folder, else the home folder. */
    static juce::File getFirstFolder();

private:
    struct Export
    {
        ProfileDialogueHost host;
        juce::String name;
        juce::File file;
        juce::uint64 fileBefore = 0;    // the file's identifier before: a written file replaces it
    };

    void write (const Export& target, const juce::ValueTree& device, int slotIndex);
    void report (const Export& target);

    std::unique_ptr<shared::ProfileExporter> exporter;
    std::unique_ptr<shared::PropertyListener> exportDone;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder = getFirstFolder();
    int exportNumber = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ProfileExportDialogue)
};

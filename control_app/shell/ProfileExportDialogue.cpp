#include "control_app/shell/ProfileExportDialogue.h"

#include "control_app/shell/ProfileImportDialogueManager.h"
#include "control_app/shell/WindowManager.h"
#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

ProfileExportDialogue::ProfileExportDialogue()
{
    chooseFile = [this] (juce::Component* owner, const juce::File& preset, FileChosen onChosen)
    {
        chooser = std::make_unique<juce::FileChooser> ("PROFILE EXPORT", preset, "*.tpf", true, false, owner);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
                              {
                                  if (fc.getResult() != juce::File())
                                      onChosen (fc.getResult());
                              });
    };
}

ProfileExportDialogue::~ProfileExportDialogue()
{
    *alive = false;
}

void ProfileExportDialogue::exportProfile (WindowManager& windowManager, int slotIndex, const juce::String& name)
{
    exportProfile (ProfileImportDialogueManager::hostOf (windowManager), windowManager.getDevice(), slotIndex, name);
}

void ProfileExportDialogue::exportProfile (const ProfileDialogueHost& host, const juce::ValueTree& device, int slotIndex,
                                           const juce::String& name)
{
    auto slot = slotIndex;
    auto fileName = name;

    if (slot < 0)
    {
        const auto current = shared::getCurrentProfile (device.getChildWithName (ids::State));

        if (! current.isValid())
        {
            if (host.alerts != nullptr)
                host.alerts->showAlertWindow ("Export Error", "No active profile found.", { { "OKAY", true } },
                                              juce::MessageBoxIconType::WarningIcon, host.mainWindow, nullptr);
            return;
        }

        const auto nameParameter = shared::tree::findChildParameter (current, parameterNames::profileName);

        if (! nameParameter.isValid())
            return;

        slot = (int) current[ids::index];
        fileName = nameParameter[ids::value].toString();
    }

    // A profile name may hold characters a file name cannot ("A/B").
    const auto preset = lastFolder.getChildFile (juce::File::createLegalFileName (fileName) + ".tpf");

    if (chooseFile != nullptr)
        chooseFile (host.mainWindow, preset, [this, flag = alive, device, slot] (const juce::File& file)
        {
            if (*flag)
                write (device, slot, file);
        });
}

void ProfileExportDialogue::write (const juce::ValueTree& device, int slotIndex, const juce::File& file)
{
    lastFolder = file.getParentDirectory();

    if (exporter == nullptr || exporter->device != device)
        exporter = std::make_unique<shared::ProfileExporter> (device);

    shared::selectProfile (*exporter, slotIndex, file);
}

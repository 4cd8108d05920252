/*
 * Carries one profile slot from a request to a file on disk and tells the user how it went. The
 * request is resolved to a slot and a name, the chooser yields a file, write() hands both to the
 * shared exporter, and report() judges the outcome from the file itself. The exporter is kept
 * between exports of the same device, while exportNumber and exportDone tie a late completion to
 * the export waiting for it. Delayed callbacks hold a copy of the alive flag and test it before
 * they use a member.
 */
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
        // Held as a member because launchAsync() returns at once and the chooser must live until
        // its callback has run.
        chooser = std::make_unique<juce::FileChooser> ("PROFILE EXPORT", preset, "*.tpf", true, false, owner);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [onChosen = std::move (onChosen)] (const juce::FileChooser& fc)
                              {
                                  // A cancelled chooser gives an empty File; the export then ends
                                  // without an alert.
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
        chooseFile (host.mainWindow, preset, [this, flag = alive, host, fileName, device, slot] (const juce::File& file)
        {
            // The identifier is read before write() starts, as report() compares against it. A
            // path with no file yet gives 0, so a new file with any other identifier counts as
            // written.
            if (*flag)
                write ({ host, fileName, file, file.getFileIdentifier() }, device, slot);
        });
}

juce::File ProfileExportDialogue::getFirstFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void ProfileExportDialogue::write (const Export& target, const juce::ValueTree& device, int slotIndex)
{
    // Set before the outcome is known, so the next chooser opens here even after a failed export.
    lastFolder = target.file.getParentDirectory();

    // ValueTrees compare by the node they refer to, not by content, so another device gets an
    // exporter of its own.
    if (exporter == nullptr || exporter->device != device)
        exporter = std::make_unique<shared::ProfileExporter> (device);

    // Drops the listener of an earlier export. The raised number does the same for a completion
    // already queued: once export 2 has begun, a call carrying 1 no longer matches.
    exportDone.reset();
    const auto number = ++exportNumber;
    shared::selectProfile (*exporter, slotIndex, target.file);

    // Over at once: the current profile was written, or nothing could be.
    if (exporter->exportFile != target.file)
        return report (target);

    // Written once the device has switched to the profile; said after the exporter has written it, whichever
    // of the two hears the switch first.
    const auto done = shared::tree::findParameter (device.getChildWithName (ids::State).getChildWithName (ids::Profiles), "profileMgrDone");
    exportDone = std::make_unique<shared::PropertyListener> (done, ids::value, [this, flag = alive, number, target] (const juce::var& value)
    {
        // Zero or less is not a completion; the listener goes on waiting.
        if ((int) value <= 0)
            return;

        // Posting the rest also means that the listener is not deleted from inside its own
        // callback.
        juce::MessageManager::callAsync ([this, flag, number, target]
        {
            // Several value changes can queue several calls; the first clears exportDone, so the
            // later ones report nothing.
            if (*flag && number == exportNumber && exportDone != nullptr)
            {
                exportDone.reset();
                report (target);
            }
        });
    }, false);
}

void ProfileExportDialogue::report (const Export& target)
{
    if (target.host.alerts == nullptr)
        return;

    const auto path = target.file.getFullPathName();

    // Written files replace the old one by a rename, so a file that is there under a new identifier is new.
    if (target.file.existsAsFile() && target.file.getFileIdentifier() != target.fileBefore)
    {
        juce::Logger::writeToLog ("Profile exported: " + path);
        target.host.alerts->showAlertWindow ("PROFILE EXPORTED", "The profile " + target.name + " was exported to " + path + ".",
                                             { { "OKAY", true } }, juce::MessageBoxIconType::InfoIcon, target.host.mainWindow, nullptr);
        return;
    }

    // The writer makes a missing folder itself; what stops it is in the way or not this user's to write.
    auto folder = target.file.getParentDirectory();

    // Climbs to the nearest path that exists: with only /home/me present, /home/me/a/b leads to
    // /home/me. The root is its own parent, which ends the loop there.
    while (! folder.exists() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();

    const auto reason = ! folder.isDirectory()      ? folder.getFullPathName() + " is a file, not a folder"
                      : ! folder.hasWriteAccess()   ? "the folder " + folder.getFullPathName() + " cannot be written to"
                                                    : juce::String ("it could not be written (the log says more)");

    juce::Logger::writeToLog ("Profile not exported: " + path + ": " + reason);
    target.host.alerts->showAlertWindow ("Export Error", "The profile " + target.name + " could not be exported to " + path + ": " + reason + ".",
                                         { { "OKAY", true } }, juce::MessageBoxIconType::WarningIcon, target.host.mainWindow, nullptr);
}

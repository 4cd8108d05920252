/*
 * Registers the import command for each device added to the attached tree and turns each command
 * into a ProfileImportHandler. A command's arguments are unpacked and its path checked first; then
 * the value models are rebuilt from the device, the previous import is dropped and the new one
 * started. The command manager passed to attach must outlive the import, which holds a reference
 * to it.
 */
#include "device_server/app/ProfileImportManager.h"

#include "shared/model/tree/TreeIds.h"

namespace treeIds = shared::treeIds;

namespace shared
{
    ProfileImportManager::ProfileImportManager (const juce::String& version, const juce::StringArray& minimums,
                                                importExport::IssueCallback callback, const juce::MemoryBlock& k)
        : formatVersion (version), minimumVersions (minimums), issueCallback (std::move (callback)), key (k)
    {
    }

    ProfileImportManager::~ProfileImportManager()
    {
        // Dropping the import stops its timer and its listening before the rest of the manager
        // goes.
        currentImport.reset();
        devicesTree.removeListener (this);
    }

    void ProfileImportManager::attach (juce::ValueTree tree, CommandManager* manager)
    {
        // Leaves the earlier tree first, so that a second attach does not listen to both.
        devicesTree.removeListener (this);
        devicesTree = std::move (tree);
        commandManager = manager;
        devicesTree.addListener (this);
    }

    void ProfileImportManager::report (importExport::COMPATIBILITY_ISSUE_TYPE issue)
    {
        if (issueCallback != nullptr)
            issueCallback (issue);
    }

    void ProfileImportManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
    {
        // The listener hears of children added at any depth, so only Device nodes placed directly
        // under the attached tree get the command.
        if (parent != devicesTree || ! child.hasType (treeIds::Device) || commandManager == nullptr)
            return;

        // The key is captured instead of the node, and the device is looked up when the command
        // runs. The callback also holds this manager by pointer, so it must not run after the
        // manager has ended.
        const int deviceKey = (int) child[treeIds::key];
        commandManager->addCommand (child, CommandManager::importTavraProfile, "Import Tavra Profile",
                                    [this, deviceKey] (CommandManager::Message& message) { handleImportCommand (deviceKey, message); });
    }

    void ProfileImportManager::handleImportCommand (int deviceKey, const CommandManager::Message& message)
    {
        juce::Logger::writeToLog ("MDM: Received profile import command");

        const auto* arguments = message.payload.getArray();

        if (arguments == nullptr || commandManager == nullptr)
            return;

        // Missing arguments take their fallback: a payload of just name and path gives index -1,
        // which asks for a new slot.
        auto argument = [arguments] (int i, const juce::var& fallback) { return i < arguments->size() ? arguments->getReference (i) : fallback; };
        const auto name = argument (0, juce::String()).toString();
        const auto path = argument (1, juce::String()).toString();
        const auto index = (int) argument (2, -1);

        // Tested before anything is touched, so a bad path leaves a waiting import running with
        // its models.
        if (const auto problem = importExport::checkImportPath (path); problem.isNotEmpty())
        {
            juce::Logger::writeToLog ("Invalid import file path: " + path + " (" + problem + ")");
            report (importExport::INVALID_FILE_PATH);
            return;
        }

        juce::Logger::writeToLog ("Importing Profile '" + name + "' from file '" + path + "'");

        // The models describe the parameters of one device, so they are rebuilt for each import
        // from copies of that device's VMs children.
        models->clear();
        const auto device = devicesTree.getChildWithProperty (treeIds::key, deviceKey);

        if (device.hasType (treeIds::Device))
            for (const auto& vm : device.getChildWithName (treeIds::VMs))
                models->addValueModel (vm.createCopy());

        // An unknown device key gives an invalid device and so an invalid state, which ends in the
        // same report as a device without a State.
        const auto state = device.getChildWithName (treeIds::State);

        if (! state.isValid())
        {
            juce::Logger::writeToLog ("Couldn't find tavra device state vt!");
            report (importExport::DEVICE_NOT_FOUND);
            return;
        }

        // Assigning the new handler directly would build it while the old one was still listening
        // and timing.
        currentImport.reset();
        ProfileImportHandler::Settings settings { formatVersion, minimumVersions, issueCallback, key, deviceTimeoutMs };
        currentImport = std::make_unique<ProfileImportHandler> (state, models, *commandManager, std::move (settings));
        // The handler stays in currentImport after it finishes, until the next command replaces
        // it; its phase shows whether it is still waiting.
        currentImport->startImport (path, name, index);
    }
}

#pragma once

#include "device_server/app/ProfileImportHandler.h"

#include <memory>

namespace shared
{
    /** Offers the profile import (command 9 "Import Tavra Profile", payload [name, path, slot index
        or -1 for a new slot]) on every device that joins the server's "Devices" tree, and runs one
        import at a time: a new command replaces an import that is still waiting.

        The command manager runs command 9 only for clients on this machine; the path must pass
        importExport::checkImportPath. Every failure is logged and reported through the issue callback.

        Message thread only.
    */
    class ProfileImportManager : private juce::ValueTree::Listener
    {
    public:
        /** minimumVersions: "<product id in decimal>:<version>" entries. key: the ".tpf" key. */
        ProfileImportManager (const juce::String& formatVersion, const juce::StringArray& minimumVersions,
                              importExport::IssueCallback report, const juce::MemoryBlock& key);
        ~ProfileImportManager() override;

        /** Devices already in the tree get no command: attach before the first device arrives. */
        void attach (juce::ValueTree devicesTree, CommandManager* commandManager);

        void handleImportCommand (int deviceKey, const CommandManager::Message& message);

        /** The import in progress, or null. */
        ProfileImportHandler* getCurrentImport() const noexcept     { return currentImport.get(); }

        /** How long each wait for the device lasts. */
        void setDeviceTimeout (int milliseconds) noexcept           { deviceTimeoutMs = milliseconds; }

    private:
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void report (importExport::COMPATIBILITY_ISSUE_TYPE issue);

        const juce::String formatVersion;
        const juce::StringArray minimumVersions;
        const importExport::IssueCallback issueCallback;
        const juce::MemoryBlock key;
        int deviceTimeoutMs = 15000;

        juce::ValueTree devicesTree;
        CommandManager* commandManager = nullptr;
        std::shared_ptr<ValueModelService> models = std::make_shared<ValueModelService>();
        std::unique_ptr<ProfileImportHandler> currentImport;

        JUCE_DECLARE_NON_COPYABLE (ProfileImportManager)
    };
}

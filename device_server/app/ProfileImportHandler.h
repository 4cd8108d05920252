#pragma once

#include "device_server/app/ProfileImport.h"
#include "shared/network/dispatch/MessageThreadTimer.h"
#include "shared/model/devices/CommandManager.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace shared
{
    /** One profile import into one device, step by step.

        It checks the file against the device, then selects the target slot (or asks the device for a
        new one, command 2) and waits for the device's profile manager to report done
        ("profileMgrDone" turning true); then it writes the file's room correction, profile details and
        outputs into the device's State, from where the device models send them on, waits again and
        saves the profile (command 4). A device that does not report within the time-out ends the
        import with DEVICE_DID_NOT_ANSWER; no wait lasts for ever. A new slot is not asked for when
        every slot holds a valid profile already (IMPORT_FAILED).

        Message thread only.
    */
    class ProfileImportHandler : private juce::ValueTree::Listener,
                                 private maronel::network::MessageThreadTimer
    {
    public:
        enum Phase : int
        {
            waitingToSave = 0,
            waitingToImport = 1,
            idle = 2
        };

        struct Settings
        {
            juce::String formatVersion;
            juce::StringArray minimumVersions;
            importExport::IssueCallback report;
            juce::MemoryBlock key;
            int deviceTimeoutMs = 15000;
        };

        ProfileImportHandler (juce::ValueTree state, std::shared_ptr<ValueModelService> models,
                              CommandManager& commands, Settings settings);
        ~ProfileImportHandler() override;

        /** index < 0 asks for a new profile slot. */
        void startImport (const juce::String& path, const juce::String& name, int index);

        /** Writes the file's values into the device now. */
        void runImport();

        Phase getPhase() const noexcept     { return phase; }

        /** A device holds this many profiles; with all of them valid a new one cannot be made. */
        static constexpr int maximumProfiles = 32;
        static bool isProfileListFull (const juce::ValueTree& profiles);

    private:
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void timerCallback() override;

        /** Waits in the phase for the device's next "done". */
        void waitForDevice (Phase nextPhase);
        void stopWaiting();
        void report (importExport::COMPATIBILITY_ISSUE_TYPE issue);
        void executeCommand (int id, const juce::var& payload);
        bool isCompatible();

        juce::ValueTree state, profileManagerDone;
        std::shared_ptr<ValueModelService> models;
        CommandManager& commands;
        const Settings settings;
        juce::String path, name;
        Phase phase = idle;

        JUCE_DECLARE_NON_COPYABLE (ProfileImportHandler)
    };
}

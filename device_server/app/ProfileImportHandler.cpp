/*
 * Carries a profile import through its waits for the device. startImport checks the file and
 * either runs the import at once or starts a wait, and the "done" parameter turning true leads on
 * to runImport. runImport checks and reads the file again, writes into the state tree and, if
 * anything changed, waits once more before the save command is sent. The phase tells the property
 * listener which step comes next, and the timer bounds each wait. Ending a wait takes both
 * stopWaiting and setting the phase to idle.
 */
#include "device_server/app/ProfileImportHandler.h"

#include "shared/model/profiles/ProfileExporter.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace treeIds = shared::treeIds;

namespace shared
{
    namespace
    {
        const juce::Identifier profileManagerDoneName ("profileMgrDone");

        /** The trees whose values an import writes as they are, without logging each change. */
        const juce::Identifier importedTrees[] { treeIds::RoomCorrection };

        // The fallback stands in for a missing parameter only. A parameter that exists without a
        // "value" gives a void var.
        juce::var getParameterValue (const juce::ValueTree& node, const juce::String& name, const juce::var& fallback)
        {
            const auto parameter = tree::findChildParameter (node, name);
            return parameter.isValid() ? parameter[treeIds::value] : fallback;
        }

        /** Sets the parameter's value when it differs; true when it did. */
        bool setParameterValue (const juce::ValueTree& node, const juce::String& name, const juce::var& value)
        {
            auto parameter = tree::findChildParameter (node, name);

            // A missing parameter also gives false, so it does not count as a change and cannot
            // cause a save on its own.
            if (! parameter.isValid() || parameter[treeIds::value] == value)
                return false;

            parameter.setProperty (treeIds::value, value, nullptr);
            return true;
        }
    }

    // Looks at direct children only. A slot without "profileValid" counts as free: 31 valid slots
    // leave room for a new profile, 32 do not.
    bool ProfileImportHandler::isProfileListFull (const juce::ValueTree& profiles)
    {
        int valid = 0;

        for (const auto& profile : profiles)
            if (profile.hasType (treeIds::Profile) && (bool) getParameterValue (profile, "profileValid", false))
                ++valid;

        return valid >= maximumProfiles;
    }

    ProfileImportHandler::ProfileImportHandler (juce::ValueTree s, std::shared_ptr<ValueModelService> m,
                                                CommandManager& c, Settings st)
        : state (std::move (s)), models (std::move (m)), commands (c), settings (std::move (st))
    {
        // Looked up once and kept. If the parameter is absent the tree is invalid, and startImport
        // refuses for that reason.
        profileManagerDone = tree::findChildParameter (state.getChildWithName (treeIds::Profiles), profileManagerDoneName.toString());
    }

    ProfileImportHandler::~ProfileImportHandler()
    {
        // Ends the timer and the listening while the members they use still exist.
        stopWaiting();
    }

    void ProfileImportHandler::report (importExport::COMPATIBILITY_ISSUE_TYPE issue)
    {
        if (settings.report != nullptr)
            settings.report (issue);
    }

    // The state's parent is the Device node that holds the pid to compare. The check reports its
    // own outcome, so callers just return on false. It also reports NO_ISSUE on each pass, so that
    // code alone does not mean the import has finished.
    bool ProfileImportHandler::isCompatible()
    {
        return importExport::checkCompatibility (path, settings.report, state.getParent(), settings.formatVersion,
                                                 settings.minimumVersions, settings.key);
    }

    // An exception from the command manager is turned into IMPORT_FAILED. startImport has begun
    // its wait by then, so the wait is ended here; otherwise the time-out would report a second
    // failure later.
    void ProfileImportHandler::executeCommand (int id, const juce::var& payload)
    {
        CommandManager::Message message;
        message.commandId = id;
        message.deviceKey = (int) state.getParent()[treeIds::key];
        message.payload = payload;

        try
        {
            commands.executeCommand (message);
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog ("MDM: Profile import could not run command " + juce::String (id) + ": " + e.what());
            stopWaiting();
            phase = idle;
            report (importExport::IMPORT_FAILED);
        }
    }

    // Takes one of three ways: a negative index asks the device for a new slot, the index of the
    // current slot imports at once, and another index switches the slot and waits for the device.
    void ProfileImportHandler::startImport (const juce::String& p, const juce::String& n, int index)
    {
        path = p;
        name = n;
        juce::Logger::writeToLog ("MDM: beginning import process, profile index " + juce::String (index));

        if (! isCompatible())
            return;

        // Without this parameter no wait could end except by time-out, so the import is refused
        // before anything is changed.
        if (! profileManagerDone.isValid())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, the device has no profile manager");
            report (importExport::IMPORT_FAILED);
            return;
        }

        if (index < 0)
        {
            if (isProfileListFull (state.getChildWithName (treeIds::Profiles)))
            {
                juce::Logger::writeToLog ("MDM: Profile import failed, the device's profile list is full");
                report (importExport::IMPORT_FAILED);
                return;
            }

            // The wait starts before the command goes out. It resets "done" to 0, which would wipe
            // out an answer given while the command is still running.
            waitForDevice (waitingToImport);
            executeCommand (CommandManager::newProfile, juce::Array<juce::var> { name.toUpperCase() });
            return;
        }

        auto current = tree::findChildParameter (state.getChildWithName (treeIds::Profiles), "CurProfile");

        if (! current.isValid())
        {
            juce::Logger::writeToLog ("MDM: Profile import failed, the device has no current profile");
            report (importExport::IMPORT_FAILED);
            return;
        }

        // The slot is selected already, so there is no switch to wait for.
        if ((int) current[treeIds::value] == index)
        {
            runImport();
            return;
        }

        current.setProperty (treeIds::value, index, nullptr);
        waitForDevice (waitingToImport);
    }

    void ProfileImportHandler::waitForDevice (Phase nextPhase)
    {
        phase = nextPhase;
        profileManagerDone.addListener (this);
        // Setting a ValueTree property to the value it already has notifies nobody, so a "done"
        // left at 1 would hide the next one. The reset reaches this object's own listener as well,
        // which ignores it because 0 is false.
        profileManagerDone.setProperty (treeIds::value, 0, nullptr);
        startTimer (settings.deviceTimeoutMs);
    }

    // Leaves the phase alone, so callers that end a wait set it themselves. It may also be called
    // when no wait is running, as the destructor does.
    void ProfileImportHandler::stopWaiting()
    {
        stopTimer();
        profileManagerDone.removeListener (this);
    }

    // Serves both waits. When the second one runs out, the imported values stay in the state tree
    // but the save command is not sent.
    void ProfileImportHandler::timerCallback()
    {
        juce::Logger::writeToLog ("MDM: Profile import failed, the device did not report its profile manager done");
        stopWaiting();
        phase = idle;
        report (importExport::DEVICE_DID_NOT_ANSWER);
    }

    void ProfileImportHandler::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
    {
        // A ValueTree listener also hears changes in nodes below its own, so the property, the
        // parameter's name and a true value are all tested.
        if (property != treeIds::value || ! tree::isParameterNamed (tree, profileManagerDoneName.toString()) || ! (bool) tree[treeIds::value])
            return;

        if (phase == waitingToImport)
        {
            juce::Logger::writeToLog ("MDM: trigger import");
            // The wait is ended before runImport, not after it, because runImport may start the
            // wait for saving, and a later stopWaiting would cancel that one.
            stopWaiting();
            phase = idle;
            runImport();
        }
        else if (phase == waitingToSave)
        {
            juce::Logger::writeToLog ("MDM: triggering save after complete profile import");
            stopWaiting();
            phase = idle;
            // Nothing waits for the save itself: the phase is idle, so a further "done" has no
            // effect.
            executeCommand (CommandManager::saveProfile, juce::Array<juce::var> { 0 });
        }
    }

    void ProfileImportHandler::runImport()
    {
        // Checked a second time because the file may have changed while the device was preparing
        // the slot.
        if (! isCompatible())
            return;

        const auto incoming = importExport::readImportFile (path, settings.key).getChildWithName (treeIds::Device).getChildWithName (treeIds::State);

        if (! incoming.isValid())
        {
            // The file changed after the check.
            report (importExport::INVALID_DATA);
            return;
        }

        juce::Logger::writeToLog ("Starting profile import");

        const auto incomingProfile = getCurrentProfile (incoming);
        // Without profile details or without the parameter, the flag is taken as false and written
        // as such below.
        const auto soundIdProfile = incomingProfile.isValid() ? getParameterValue (incomingProfile, "sndIdProf", false) : juce::var (false);
        bool changed = false;

        for (const auto& type : importedTrees)
        {
            const auto source = incoming.getChildWithName (type);
            auto target = state.getChildWithName (type);

            if (source.isValid() && target.isValid())
            {
                juce::Logger::writeToLog ("Importing " + type.toString());
                // importValues stands left of the || so that it runs even when an earlier tree has
                // changed something.
                changed = importExport::importValues (target, source, *models, false) || changed;
            }
        }

        // A file that does not say otherwise marks the target slot as valid.
        juce::var profileValid (true);

        if (incomingProfile.isValid())
            profileValid = getParameterValue (incomingProfile, "profileValid", true);
        else
            juce::Logger::writeToLog ("Error: Couldn't find profile details in the incoming file");

        if (const auto targetProfile = getCurrentProfile (state); targetProfile.isValid())
        {
            // The name is compared as given but stored in upper case. For "Studio" against a
            // stored "STUDIO" the test passes, yet setParameterValue finds equal values and
            // reports no change.
            if (name.isNotEmpty() && getParameterValue (targetProfile, "name", {}).toString() != name)
                changed = setParameterValue (targetProfile, "name", name.toUpperCase()) || changed;

            changed = setParameterValue (targetProfile, "sndIdProf", soundIdProfile) || changed;
            changed = setParameterValue (targetProfile, "profileValid", profileValid) || changed;
        }
        else
        {
            juce::Logger::writeToLog ("Error: Couldn't find profile details in the target state file");
        }

        const auto incomingOutputs = incoming.getChildWithName (treeIds::Outputs);
        const auto targetOutputs = state.getChildWithName (treeIds::Outputs);

        if (incomingOutputs.isValid() && targetOutputs.isValid())
        {
            // Outputs are paired by name, so their order in the file does not matter; the
            // parameters inside each output are again paired by position. The master output is
            // skipped, and so is an output the device lacks.
            for (const auto& output : incomingOutputs)
            {
                const auto outputName = output[treeIds::name].toString();

                if (outputName.equalsIgnoreCase ("master"))
                    continue;

                if (auto target = targetOutputs.getChildWithProperty (treeIds::name, outputName); target.isValid())
                    changed = importExport::importValues (target, output, *models, true) || changed;
            }
        }
        else
        {
            juce::Logger::writeToLog ("Error: Couldn't find outputs details");
        }

        // A save is needed only after a change. Without one no wait starts and the phase stays
        // idle.
        if (changed)
            waitForDevice (waitingToSave);
        else
            juce::Logger::writeToLog ("MDM: Imported file matches current state, no changes made");

        // Reported once the values are written, ahead of the save, so a time-out in the last wait
        // can still report DEVICE_DID_NOT_ANSWER afterwards.
        report (importExport::NO_ISSUE);
        // An empty path fails the path check, so another runImport ends in INVALID_DATA until
        // startImport sets a new one.
        path = {};
    }
}

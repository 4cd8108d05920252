#pragma once

#include "device_server/models/common/ProfileSelectionHold.h"
#include "device_server/models/common/UacControlMap.h"
#include "device_server/usb/uac/UacUnitControlId.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/ValueModelService.h"
#include "shared/network/dispatch/MessageThreadTimer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

namespace UacLib
{
    class UacAudioUnitBase;
    class UacStateSynchroniser;
}

/** The TAVRA's on-device profiles as the "Profiles" subtree of a device's "State": the manager's
    parameters (unsavedChanges, CurProfile, profileMgrDone) and 32 "Profile" slots {"index"} with
    name, profileIndex (the slot's position in the list), profileValid and sndIdProf; and the device
    commands 2-7 and 12 (new, new SoundID, save, save to a new profile, delete, duplicate, export).

    The profile manager unit (extension code 6) carries the current profile, the unsaved flag, the
    done report and the operations; the profile slot unit (extension code 4) one channel per slot.
    Clients wait for an operation by watching profileMgrDone, which changes (2, 1, 2...) with every
    report of the device, also when the device reports the same value twice. Reading everything back
    after the device's change queue overflowed is no such report.

    While an import holds the selection (ProfileSelectionHold), a slot a client selects waits for
    the import to end.

    A read of the manager or a slot that the device does not answer, and a command it refuses, leave
    the tree behind the device (the change record is gone): every slot and the manager's selection are
    then read again every readAgainIntervalMs until the device answers them all.

    Names go to the device upper-case, within the profile-name model and cut to the device's 31-byte
    field; a failed read publishes nothing. Export writes the slot's raw data as a ".profile" file
    (see exportProfileSlotToFile). Message thread only.
*/
class TeskProfileManager : private maronel::network::MessageThreadTimer
{
public:
    using Message = shared::CommandManager::Message;

    enum ManagerSelector : uint8_t
    {
        currentProfileSelector = 6, newProfileSelector = 7, saveProfileSelector = 8, deleteProfileSelector = 9,
        duplicateProfileSelector = 11, unsavedChangesSelector = 13, doneSelector = 14, saveToNewProfileSelector = 15
    };

    enum SlotSelector : uint8_t { nameSelector = 6, positionSelector = 7, validSelector = 9, checksumSelector = 10 };

    static constexpr int numSlots = 32;
    static constexpr uint32_t pageSize = 256;
    static constexpr uint32_t maxSlotSize = 144 * pageSize;
    static constexpr int readAgainIntervalMs = 500;

    /** Builds the subtree (appended to state), reads the device and registers the commands. The units,
        the command registry and the synchroniser may be null: without the manager unit nothing of the
        manager is written or read and the commands send nothing; without the slot unit the slots keep
        their first values; without a synchroniser nothing is read back.
    */
    TeskProfileManager (UacLib::UacAudioUnitBase* managerUnit, UacLib::UacAudioUnitBase* slotUnit, shared::Device& device,
                        juce::ValueTree state, shared::ValueModelService& valueModels, shared::CommandManager* commands,
                        UacLib::UacStateSynchroniser* synchroniser);
    ~TeskProfileManager() override;

    /** Read-back of the manager unit: current profile, unsaved changes, done report. */
    void handleManagerChange (UacLib::UacUnitControlId id);

    /** Read-back of one slot's name, position or validity. */
    void handleSlotChange (UacLib::UacUnitControlId id);

    juce::ValueTree getTree() const { return profiles; }

    //==============================================================================
    /** Command 12: reads the slot named by the payload page by page, and the device's checksum of it,
        and writes the export file. Nothing happens for a payload without a slot, a slot outside the
        device's 0-255 address range or a missing unit; nothing is written for an empty slot, a slot
        that fills all 144 pages, or a failed checksum read.
    */
    static void readProfileSlotBlob (UacLib::UacAudioUnitBase* managerUnit, UacLib::UacAudioUnitBase* slotUnit,
                                     const juce::ValueTree& state, const Message& message);

    /** Writes {"Profile" "name", "profileValid" (the device's checksum equals the computed one),
        "BINARY" (the data), "CRC" (the device's checksum)} in the binary tree format as
        "<name>.profile" in the export folder: the name made into a plain file name, with the local
        date and time (and then a number) added when a file of that name exists. The file is written
        whole through a temporary file. Returns the file, or an invalid one when it could not be written.
    */
    static juce::File exportProfileSlotToFile (const void* data, size_t size, int32_t deviceChecksum, const juce::String& profileName);

    /** <user application data>/Maronel/MaronelDeviceManager */
    static juce::File getExportFolder();

private:
    void timerCallback() override;

    /** The tree may trail the device: everything is read again soon. */
    void readAgainSoon();

    juce::ValueTree createManagerParameters (UacLib::UacAudioUnitBase* managerUnit, shared::ValueModelService& valueModels,
                                             UacLib::UacStateSynchroniser* synchroniser);
    juce::ValueTree createProfileParameters (int slot, UacLib::UacAudioUnitBase* slotUnit, const shared::ValueModelPtr& nameModel,
                                             const shared::ValueModelPtr& positionModel, const shared::ValueModelPtr& switchModel,
                                             UacLib::UacStateSynchroniser* synchroniser);
    void registerCommands (shared::Device& device, shared::CommandManager& commands);

    // What the command handlers keep: they may outlive the model until the device's commands go.
    struct CommandContext;
    std::shared_ptr<CommandContext> context;

    UacLib::UacAudioUnitBase* manager = nullptr;
    UacLib::UacAudioUnitBase* slots = nullptr;
    juce::ValueTree profiles;
    UacControlMap parameters;
    std::unique_ptr<ProfileSelectionHold> selectionHold;
    int doneToggle = 1;
    bool readFailed = false;        // a read of the manager or a slot the device did not answer

    JUCE_DECLARE_NON_COPYABLE (TeskProfileManager)
};

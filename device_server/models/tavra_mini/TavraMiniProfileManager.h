#pragma once

#include "device_server/models/common/ProfileSelectionHold.h"
#include "device_server/models/tavra_mini/MaronelDeviceParameters.h"
#include "shared/model/devices/CommandManager.h"
#include "shared/model/values/ValueModelService.h"

#include <memory>
#include <vector>

/** The TAVRA Mini's on-device profiles as the "Profiles" subtree of the device's "State" node: the
    manager's parameters (unsavedChanges, CurProfile, Trim, profileMgrDone) and 32 "Profile" slots
    {"index"} with name, profileIndex (the slot's position in the list), profileValid and sndIdProf;
    and the device commands 2-7 (new, new SoundID, save, save to a new profile, delete, duplicate).

    The manager is type 7 of the vendor parameters (0 current profile, 2 trim, 3 unsaved changes,
    4 ready state), a slot type 6 with the slot as instance (0 name, 1 position, 3 valid). The
    operations are device commands 0-5 with a name or a slot as payload. profileMgrDone carries the
    device's own state; every command sent clears it to 0 first, until the device reports again.

    Names go to the device upper-case, within the profile-name model and cut to the device's 31-byte
    field on a character boundary; a failed read publishes nothing. Message thread only. The
    commands may outlive the model (until the device's commands go): then they do nothing.
*/
class TavraMiniProfileManager
{
public:
    using Message = shared::CommandManager::Message;

    static constexpr int numSlots = 32;
    static constexpr std::uint8_t slotType = 6, managerType = 7;

    enum ManagerParameter : std::uint8_t { currentProfileId = 0, trimId = 2, unsavedChangesId = 3, readyId = 4 };
    enum SlotParameter : std::uint8_t { nameId = 0, positionId = 1, validId = 3 };
    enum Command : std::uint8_t { newProfileCode = 0, saveProfileCode = 1, deleteProfileCode = 2, duplicateProfileCode = 3,
                                  newSoundIdProfileCode = 4, saveToNewProfileCode = 5 };

    /** Registers the commands on deviceNode (with a registry), builds the subtree under state and
        reads the device (with a synchroniser). The service must hold the device's value model 0.
    */
    TavraMiniProfileManager (MaronelDeviceControlsManager& controls, juce::ValueTree state, juce::ValueTree deviceNode,
                             shared::ValueModelService& service, shared::CommandManager* commands,
                             MaronelDeviceSynchroniser* synchroniser);
    ~TavraMiniProfileManager();

    juce::ValueTree getTree() const { return profiles; }

private:
    struct CommandContext;

    void createManagerParameters (shared::ValueModelService& service);
    juce::ValueTree createProfileParameters (int slot, const shared::ValueModelPtr& positionModel, const shared::ValueModelPtr& onOff);
    void registerCommands (juce::ValueTree deviceNode, shared::CommandManager& commands);
    void readName (int slot, shared::ParameterModel<juce::String>& name);

    std::shared_ptr<CommandContext> context;
    MaronelDeviceControlsManager& controls;
    MaronelDeviceParameters parameters;
    juce::ValueTree profiles;
    std::vector<std::unique_ptr<shared::ParameterModel<juce::String>>> names;
    std::unique_ptr<ProfileSelectionHold> selectionHold;   // while an import holds it, selections wait

    JUCE_DECLARE_NON_COPYABLE (TavraMiniProfileManager)
};

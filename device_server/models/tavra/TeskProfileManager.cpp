/*
 * Mirrors the device's profile slots and the current selection in a value tree, and carries out
 * the profile commands. Parameters are filed under unit, selector and channel; their change
 * handlers write to the device, and the two handle...Change methods read a reported control back
 * and set it silently. A failed read or a refused command starts a timer that reads the selection
 * and the slots again until one pass succeeds. Commands work only on a shared context, so that
 * they do not depend on the model itself. An export reads a slot page by page, fetches its
 * checksum and writes both to a file.
 */
#include "device_server/models/tavra/TeskProfileManager.h"

#include "device_server/models/common/ProfileCommandArguments.h"
#include "device_server/models/common/ProfileName.h"
#include "device_server/models/common/ProfileValueModels.h"
#include "shared/model/values/ParameterModel.h"
#include "shared/model/values/WriteRefusalScope.h"
#include "device_server/models/common/UacControl.h"
#include "device_server/usb/uac/UacAudioUnitBase.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UacStatus.h"
#include "platform/PlatformFolders.h"
#include "shared/bytes/ProfileSlotChecksum.h"
#include "shared/model/state/FileReplacement.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

#include <array>
#include <vector>

namespace treeIds = shared::treeIds;

// Everything a command handler needs, held by shared_ptr in each handler, so that a handler kept
// by the command manager never has to touch the model. The units are plain pointers and are not
// owned by the context.
struct TeskProfileManager::CommandContext
{
    UacLib::UacAudioUnitBase* manager = nullptr;
    UacLib::UacAudioUnitBase* slots = nullptr;
    juce::ValueTree state;
    shared::ValueModelPtr nameModel;
    // Empty until the constructor's body sets it and again after the destructor, so it has to be
    // tested before each call.
    std::function<void()> refused;      // the model's, while it exists: a refused command has the slots read again
};

namespace
{
    const juce::Identifier nameProperty { "name" }, profileValid { "profileValid" }, binary { "BINARY" }, crc { "CRC" };

    // The log entry gives the status as its plain number, and the device handle goes along with it
    // to the logging function.
    void logUsbError (const UacLib::UacAudioUnitBase& unit, UacLib::UacStatus status)
    {
        UacLib::logFailure (unit.getDeviceHandle(), "USB Error: " + juce::String ((int) status));
    }

    // A failure is logged and not returned, so callers cannot tell whether the value arrived.
    void send32 (UacLib::UacAudioUnitBase& unit, uint8_t selector, uint8_t channel, int value)
    {
        if (const auto status = unit.setCur32 (selector, channel, value); status != UacLib::statusOk)
            logUsbError (unit, status);
    }

    // The device takes a name as a field of bytes built by ProfileName, not as a string of varying
    // length, so the size sent is that of the field.
    void sendName (UacLib::UacAudioUnitBase& unit, uint8_t selector, uint8_t channel, const juce::String& name)
    {
        const auto field = ProfileName::toField (name);

        if (const auto status = unit.setCurBytes (selector, channel, field.getData(), field.getSize()); status != UacLib::statusOk)
            logUsbError (unit, status);
    }

    /** Sends a command's request; a refusal of the device is the command's (the user is told). */
    void sendCommand (const std::function<void()>& refused, const juce::String& commandName, const std::function<void()>& send)
    {
        // A true result of runCommand is what leads to the refused callback. The callback is
        // tested as well, because the model may be gone while its commands are still registered.
        if (shared::WriteRefusalScope::runCommand (commandName, send) && refused != nullptr)
            refused();
    }

    /** A plain file name for the profile name: nothing that may not stand in a file name, no path. */
    juce::String legalFileName (const juce::String& name)
    {
        auto legal = juce::File::createLegalFileName (name).removeCharacters ("/\\:").trim();
        juce::String plain;

        for (auto p = legal.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x20 && *p != 0x7f)
                plain += *p;

        return plain.replace ("..", "_");
    }

    // Takes the name from the tree and not from the device, so it is the name last published
    // there. If the slot or its parameter is missing, the result is an empty string.
    juce::String profileNameOfSlot (const juce::ValueTree& state, int slot)
    {
        const auto slotNode = state.getChildWithName (treeIds::Profiles).getChildWithProperty (treeIds::index, slot);
        const auto nameParam = shared::tree::findChildParameter (slotNode, "name");
        return nameParam.isValid() ? nameParam[treeIds::value].toString() : juce::String();
    }

}

// The order of the steps counts. The command handlers may be registered before nameModel is set
// because they look it up in the shared context when they run. The slots follow the manager's
// parameters because their nodes go into the node that createManagerParameters returns, and the
// finished branch is attached to the state last.
TeskProfileManager::TeskProfileManager (UacLib::UacAudioUnitBase* managerUnit, UacLib::UacAudioUnitBase* slotUnit, shared::Device& device,
                                        juce::ValueTree state, shared::ValueModelService& valueModels, shared::CommandManager* commands,
                                        UacLib::UacStateSynchroniser* synchroniser)
    : context (std::make_shared<CommandContext> (CommandContext { managerUnit, slotUnit, state, nullptr })),
      manager (managerUnit), slots (slotUnit)
{
    // Set here and not in the initialiser list's context, as it captures the model; the destructor
    // has to take it away again.
    context->refused = [this] { readAgainSoon(); };

    if (commands != nullptr)
        registerCommands (device, *commands);

    profiles = createManagerParameters (managerUnit, valueModels, synchroniser);

    context->nameModel = valueModels.addValueModel (ProfileValueModels::name());
    const auto positionModel = valueModels.addValueModel (ProfileValueModels::position());
    // Model 0 is the service's own on/off model and must exist before this constructor runs.
    const auto switchModel = valueModels.getValueModel (0);

    for (int slot = 0; slot < numSlots; ++slot)
        profiles.appendChild (createProfileParameters (slot, slotUnit, context->nameModel, positionModel, switchModel, synchroniser), nullptr);

    state.appendChild (profiles, nullptr);
}

TeskProfileManager::~TeskProfileManager()
{
    // Command handlers may keep the context alive longer than the model, and the callback captures
    // this: left in place, a later refusal would call into a destroyed object.
    context->refused = nullptr;
}

// A running timer is left alone, so that many failures in a row lead to a single pass, and fresh
// failures do not keep pushing that pass back.
void TeskProfileManager::readAgainSoon()
{
    if (! isTimerRunning())
        startTimer (readAgainIntervalMs);
}

void TeskProfileManager::timerCallback()
{
    // The timer is stopped first, because readAgainSoon does nothing while it runs: a read failing
    // below could not start the next pass. The flag is cleared so that it tells only of this pass.
    stopTimer();
    readFailed = false;

    // The "done" control is left out of the pass, since reading it would publish a finished
    // operation that nobody reported.
    if (manager != nullptr)
        for (const auto selector : { currentProfileSelector, unsavedChangesSelector })
            if (! readFailed)
                handleManagerChange ({ (uint8_t) manager->getId(), 0, selector });

    // The first failed read ends the pass, as each later request skips itself once readFailed is
    // set. The next pass starts from the beginning and not from the slot that failed.
    if (slots != nullptr)
        for (int slot = 0; slot < numSlots && ! readFailed; ++slot)
            for (const auto selector : { nameSelector, positionSelector, validSelector })
                if (! readFailed)
                    handleSlotChange ({ (uint8_t) slots->getId(), (uint16_t) slot, selector });

    // The handler that failed has already started the timer, so this call then changes nothing;
    // the success message appears only after a pass without a failure.
    if (readFailed)
        readAgainSoon();
    else
        juce::Logger::writeToLog ("Profile slots read again from the device");
}

// Creates the three manager parameters, then the selection hold, then the write handler that uses
// the hold, and registers for reports at the end, when all of these exist.
juce::ValueTree TeskProfileManager::createManagerParameters (UacLib::UacAudioUnitBase* managerUnit, shared::ValueModelService& valueModels,
                                                             UacLib::UacStateSynchroniser* synchroniser)
{
    juce::ValueTree node (treeIds::Profiles);
    const auto currentModel = valueModels.addValueModel (ProfileValueModels::currentProfile());
    const auto doneModel = valueModels.addValueModel (ProfileValueModels::managerDone());
    const auto switchModel = valueModels.getValueModel (0);

    const auto unitId = uint8_t (managerUnit != nullptr ? managerUnit->getId() : 0);
    auto& unsaved = parameters.create<int> (node, switchModel, "unsavedChanges", unitId, unsavedChangesSelector, 0);
    auto& current = parameters.create<int> (node, currentModel, "CurProfile", unitId, currentProfileSelector, 0);
    parameters.create<int> (node, doneModel, "profileMgrDone", unitId, doneSelector, 0);

    ProfileSelectionHold::DeviceReader readDevice;

    // Left empty without a unit, so the hold is given no way to ask the device.
    if (managerUnit != nullptr)
        readDevice = [managerUnit, &current, &unsaved]() -> std::optional<ProfileSelectionHold::DeviceSelection>
        {
            int32_t slot = -1, changed = 0;

            // Both values are read before either is published. If one read fails, the function
            // returns nothing and the parameters keep a matching pair of old values.
            for (auto [selector, value] : { std::pair { currentProfileSelector, &slot }, std::pair { unsavedChangesSelector, &changed } })
            {
                if (const auto status = managerUnit->getCur32 (selector, 0, *value); status != UacLib::statusOk)
                {
                    logUsbError (*managerUnit, status);
                    return std::nullopt;
                }
            }

            // Set silently, as these values come from the device; a notification would send the
            // slot back as a new selection.
            current.setValue ((int) slot, shared::ParameterModelBase::silent);
            unsaved.setValue ((int) changed, shared::ParameterModelBase::silent);
            return ProfileSelectionHold::DeviceSelection { (int) slot, changed != 0 };
        };

    // The hold selects a slot by setting the parameter, so the change takes the same path as a
    // client's. The forced mode is for a slot the parameter already shows, where notifyIfChanged
    // would not call the handler.
    selectionHold = std::make_unique<ProfileSelectionHold> (node, [&current] (int slot, bool evenIfSelected)
    {
        current.setValue (slot, evenIfSelected ? shared::ParameterModelBase::force : shared::ParameterModelBase::notifyIfChanged);
    }, std::move (readDevice));

    if (managerUnit != nullptr)
        current.onValueChanged = [this, managerUnit] (int slot)
        {
            // A true result means that the hold has taken over the request, and nothing goes to
            // the device now.
            if (selectionHold->defer (slot))
                return;

            juce::Logger::writeToLog ("Set Active Profile slot: " + juce::String (slot));
            send32 (*managerUnit, currentProfileSelector, 0, slot);
        };

    // The selector list includes "done", so a single report of it is handled; only the second
    // function, for reading everything back, passes over it.
    if (synchroniser != nullptr && managerUnit != nullptr)
        synchroniser->addHandler (unitId, 1, { currentProfileSelector, unsavedChangesSelector, doneSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleManagerChange (id); },
                                  [this, unitId]
                                  {
                                      // Reading everything back reports no finished operation: the device queues an
                                      // operation's done record after its overflow record, and a report taken from
                                      // the read would let a waiting client go on before the device has finished.
                                      for (const auto selector : { currentProfileSelector, unsavedChangesSelector })
                                          handleManagerChange ({ unitId, 0, selector });
                                  });

    return node;
}

// Creates the parameters of one slot, gives them placeholder values, and installs the write
// handlers after that. The slot number serves as the node's index and as the channel of its
// controls.
juce::ValueTree TeskProfileManager::createProfileParameters (int slot, UacLib::UacAudioUnitBase* slotUnit, const shared::ValueModelPtr& names,
                                                             const shared::ValueModelPtr& positionModel, const shared::ValueModelPtr& switchModel,
                                                             UacLib::UacStateSynchroniser* synchroniser)
{
    juce::ValueTree node (treeIds::Profile, { { treeIds::index, slot } });

    const auto unitId = uint8_t (slotUnit != nullptr ? slotUnit->getId() : 0);

    // Names are made upper-case before the model sees them, so the handler constrains them itself.
    auto& name = parameters.file (std::make_unique<shared::ParameterModel<juce::String>> (node, names, "name"),
                                  unitId, nameSelector, (uint8_t) slot);
    name.constrainIncomingValues = false;
    auto& position = parameters.create<int> (node, positionModel, "profileIndex", unitId, positionSelector, (uint8_t) slot);
    auto& valid = parameters.create<int> (node, switchModel, "profileValid", unitId, validSelector, (uint8_t) slot);
    auto soundId = std::make_unique<shared::ParameterModel<int>> (node, switchModel, "sndIdProf");

    // The defaults are set while there are no write handlers yet. Further down, these lines would
    // overwrite the name and position stored in the device with "Unassigned" and the slot number.
    name.setValue ("Unassigned", shared::ParameterModelBase::notifyIfChanged);
    position.setValue (slot, shared::ParameterModelBase::notifyIfChanged);
    valid.setValue (0, shared::ParameterModelBase::notifyIfChanged);
    soundId->setValue (0, shared::ParameterModelBase::notifyIfChanged);

    if (slotUnit != nullptr)
    {
        name.onValueChanged = [this, slot, slotUnit, model = &name] (const juce::String& text)
        {
            // forDevice yields the form of the name that is sent; the text as the client typed it
            // is used no further.
            const auto forDevice = ProfileName::forDevice (text, context->nameModel.get());

            // A name with nothing left to send: the tree gets the device's name back.
            if (forDevice.isEmpty())
            {
                handleSlotChange ({ (uint8_t) slotUnit->getId(), (uint16_t) slot, nameSelector });
                return;
            }

            juce::Logger::writeToLog ("Set Profile slot " + juce::String (slot) + " Name: " + forDevice);
            sendName (*slotUnit, nameSelector, (uint8_t) slot, forDevice);
            // The tree still holds the client's text at this point. Setting the sent form silently
            // lets clients see the name as the device got it, without starting this handler again.
            model->setValue (forDevice, shared::ParameterModelBase::silent);
        };

        // Needs only the slot and the unit, so it does not capture the model.
        position.onValueChanged = [slot, slotUnit] (int value)
        {
            juce::Logger::writeToLog ("Set Profile slot " + juce::String (slot) + " Position: " + juce::String (value));
            send32 (*slotUnit, positionSelector, (uint8_t) slot, value);
        };
    }


    // One registration reads all slots at once, when the last slot's parameters exist.
    if (slot == numSlots - 1 && synchroniser != nullptr && slotUnit != nullptr)
        synchroniser->addHandler (unitId, numSlots, { nameSelector, positionSelector, validSelector },
                                  [this] (UacLib::UacUnitControlId id) { handleSlotChange (id); });

    return node;
}

// The two lambdas are factories: each call returns a handler with its own selector and texts. The
// handlers copy the shared context, and the texts are string literals, which last as long as the
// program, so keeping plain pointers to them is enough.
void TeskProfileManager::registerCommands (shared::Device& device, shared::CommandManager& commands)
{
    const auto newProfile = [context = context] (const char* commandName, int selector, const char* logText, const char* errorText)
    {
        return [context, commandName, selector, logText, errorText] (Message& message)
        {
            const auto given = ProfileCommandArguments::getName (message.payload);
            // A payload without a name and a name that forDevice reduces to nothing both end as an
            // empty string, and so share the error path below.
            const auto name = given.has_value() ? ProfileName::forDevice (*given, context->nameModel.get()) : juce::String();

            if (name.isEmpty() || context->manager == nullptr)
            {
                juce::Logger::writeToLog (errorText);
                return;
            }

            juce::Logger::writeToLog (logText + name);
            // The inner function captures by reference and is meant to run within this call; the
            // name and the context must not be needed after it returns.
            sendCommand (context->refused, commandName, [&] { sendName (*context->manager, (uint8_t) selector, 0, name); });
        };
    };

    const auto slotCommand = [context = context] (const char* commandName, int selector, const char* logText)
    {
        return [context, commandName, selector, logText] (Message& message)
        {
            const auto slot = ProfileCommandArguments::getSlot (message.payload);

            // Without a slot number in the payload, or without a manager unit, the command ends
            // without a log entry or a request.
            if (! slot.has_value() || context->manager == nullptr)
                return;

            juce::Logger::writeToLog (logText + juce::String (*slot));
            sendCommand (context->refused, commandName, [&] { send32 (*context->manager, (uint8_t) selector, 0, *slot); });
        };
    };

    commands.addCommand (device, shared::CommandManager::newProfile, "New Profile",
                         newProfile ("New Profile", newProfileSelector, "New Profile named: ", "Error: NewProfileHandler called without a profile name"));
    commands.addCommand (device, shared::CommandManager::newSoundIdProfile, "New SoundID Profile",
                         newProfile ("New SoundID Profile", newProfileSelector, "New Profile named: ", "Error: NewProfileHandler called without a profile name"));

    commands.addCommand (device, shared::CommandManager::saveProfile, "Save Profile", [context = context] (Message& message)
    {
        // Only the form of the payload is checked; its contents are not used, because the command
        // concerns the current profile and sends a plain 0.
        if (! ProfileCommandArguments::isArray (message.payload) || context->manager == nullptr)
            return;

        juce::Logger::writeToLog ("Save Current Profile");
        sendCommand (context->refused, "Save Profile", [&] { send32 (*context->manager, saveProfileSelector, 0, 0); });
    });

    commands.addCommand (device, shared::CommandManager::deleteProfile, "Delete Profile",
                         slotCommand ("Delete Profile", deleteProfileSelector, "Delete Profile slot: "));
    commands.addCommand (device, shared::CommandManager::duplicateProfile, "Duplicate Profile",
                         slotCommand ("Duplicate Profile", duplicateProfileSelector, "Duplicate Profile slot:"));

    // Does not go through sendCommand, as it only reads from the device: a failed export does not
    // cause the slots to be read again.
    commands.addCommand (device, shared::CommandManager::exportProfile, "Export Profile", [context = context] (Message& message)
    {
        readProfileSlotBlob (context->manager, context->slots, context->state, message);
    });

    commands.addCommand (device, shared::CommandManager::saveToANewProfile, "Save To A New Profile",
                         newProfile ("Save To A New Profile", saveToNewProfileSelector, "Save new profile with name: ",
                                     "Error: saveToNewProfileHandler called without a profile name"));
}

// Serves single reports, the reading back of everything and the timer's pass alike. The value
// itself is not part of the id, so it is fetched here.
void TeskProfileManager::handleManagerChange (UacLib::UacUnitControlId id)
{
    auto* found = parameters.find (id);

    if (found == nullptr || manager == nullptr)
        return;

    const auto selector = id.controlSelector;

    if (selector != currentProfileSelector && selector != unsavedChangesSelector && selector != doneSelector)
        return;

    int32_t value = 0;

    // On failure the parameter keeps its value. The flag tells a running pass to stop, and the
    // timer makes sure that another one follows.
    if (const auto status = manager->getCur32 (selector, 0, value); status != UacLib::statusOk)
    {
        logUsbError (*manager, status);
        readFailed = true;
        readAgainSoon();
        return;
    }

    if (selector == doneSelector)
    {
        // Every report of a finished operation changes the value, so that waiting clients see each one.
        const auto reported = value < 1 ? (int) value : (doneToggle == 1 ? 2 : 1);
        found->setValue (reported, shared::ParameterModelBase::silent);
        juce::Logger::writeToLog ("Profile Manager done: " + juce::String (value));
        doneToggle = reported;
        return;
    }

    found->setValue ((int) value, shared::ParameterModelBase::silent);
}

// The counterpart for the slot unit, where the id's channel is the slot number. Names are read as
// bytes, position and validity as 32-bit numbers; any other selector is ignored.
void TeskProfileManager::handleSlotChange (UacLib::UacUnitControlId id)
{
    auto* found = parameters.find (id);

    if (found == nullptr || slots == nullptr)
        return;

    const auto slot = (uint8_t) id.channel;

    if (id.controlSelector == nameSelector)
    {
        // Starts out filled with zeros and has the full size of the device's field, the same
        // layout that sendName writes.
        std::array<uint8_t, ProfileName::fieldSize> field {};

        if (const auto status = slots->getCurBytes (nameSelector, slot, field.data(), field.size()); status != UacLib::statusOk)
        {
            logUsbError (*slots, status);
            readFailed = true;
            readAgainSoon();
            return;
        }

        // Set silently, or the name just read would go back to the device through the write
        // handler.
        found->setValue (ProfileName::fromField (field.data(), field.size()), shared::ParameterModelBase::silent);
    }
    else if (id.controlSelector == positionSelector || id.controlSelector == validSelector)
    {
        int32_t value = 0;

        if (const auto status = slots->getCur32 (id.controlSelector, slot, value); status != UacLib::statusOk)
        {
            logUsbError (*slots, status);
            readFailed = true;
            readAgainSoon();
            return;
        }

        if (id.controlSelector == validSelector)
            juce::Logger::writeToLog ("USB Profile slot " + juce::String (slot) + " valid: " + juce::String (value));

        found->setValue ((int) value, shared::ParameterModelBase::silent);
    }
}

//==============================================================================
juce::File TeskProfileManager::getExportFolder()
{
    // Only composes a path; getChildFile creates nothing on the disk.
    return tavra::platform::getUserApplicationDataFolder().getChildFile ("Maronel").getChildFile ("MaronelDeviceManager");
}

// Collects the pages of a slot, then asks the slot unit for the checksum and hands both on for
// writing. It works only with its arguments, which lets the export command call it without the
// model.
void TeskProfileManager::readProfileSlotBlob (UacLib::UacAudioUnitBase* managerUnit, UacLib::UacAudioUnitBase* slotUnit,
                                              const juce::ValueTree& state, const Message& message)
{
    const auto slot = ProfileCommandArguments::getSlot (message.payload);

    if (! slot.has_value() || managerUnit == nullptr || slotUnit == nullptr)
        return;

    // The slot is the high byte of the page address: a larger number would read another slot.
    if (! juce::isPositiveAndBelow (*slot, 256))
    {
        juce::Logger::writeToLog ("Export Profile: no profile slot " + juce::String (*slot));
        return;
    }

    juce::Logger::writeToLog ("Read data from profile slot: " + juce::String (*slot));

    std::vector<uint8_t> buffer (maxSlotSize);
    uint32_t size = 0;

    // Each round may write a whole page behind the bytes already there, so maxSlotSize has to be a
    // multiple of pageSize. It may also not exceed 256 pages, or the page number would run into
    // the slot's byte of the address.
    for (uint32_t page = 0; size < maxSlotSize; ++page)
    {
        uint32_t delivered = 0;
        // Slot 3, page 2 gives 3 * 256 + 2 = 770.
        const auto status = managerUnit->getMemWithLength ((uint16_t) ((uint32_t) *slot << 8 | page), buffer.data() + size, pageSize, delivered);

        if (status != UacLib::statusOk)
            break;

        size += delivered;

        // A short page marks the end of the data: a slot of two and a half pages ends with the
        // third read. One of exactly two pages needs a third read too, which brings nothing. After
        // a failed read, the pages that arrived before it are kept.
        if (delivered != pageSize)
            break;
    }

    juce::Logger::writeToLog ("Profile Total Size: " + juce::String (size));

    // A slot that fills every page cannot be told from one that ends beyond them.
    if (size == 0 || size >= maxSlotSize)
        return;

    int32_t deviceChecksum = 0;

    // The slot fits into the 8-bit channel because of the range check above. Without the device's
    // checksum no file is written.
    if (const auto status = slotUnit->getCur32 (checksumSelector, (uint8_t) *slot, deviceChecksum); status != UacLib::statusOk)
    {
        logUsbError (*slotUnit, status);
        return;
    }

    // Passes the number of bytes received and not the size of the buffer, which is larger and ends
    // in zeros.
    exportProfileSlotToFile (buffer.data(), size, deviceChecksum, profileNameOfSlot (state, *slot));
}

// Returns the file written, or an empty File if nothing was. A checksum that does not match does
// not stop the export; it is only recorded in the file.
juce::File TeskProfileManager::exportProfileSlotToFile (const void* data, size_t size, int32_t deviceChecksum, const juce::String& profileName)
{
    // The device's value arrives signed, so it is converted before the comparison: -1 stands for
    // the checksum 0xffffffff.
    const auto valid = (uint32_t) deviceChecksum == tavra::profileSlotChecksum (data, size);

    const auto folder = getExportFolder();
    const auto base = legalFileName (profileName);
    const juce::String extension (".profile");
    auto file = folder.getChildFile (base + extension);

    // An earlier export keeps its file: the new one gets the time (and a number) in its name.
    if (file.exists())
    {
        const auto stamped = base + juce::Time::getCurrentTime().formatted ("_%Y-%m-%d_%H-%M-%S");
        file = folder.getChildFile (stamped + extension);

        // Counts up until a name is free, for several exports within one second: the first gets
        // the time alone, the next the same time with "_2", then "_3".
        for (int n = 2; file.exists(); ++n)
            file = folder.getChildFile (stamped + "_" + juce::String (n) + extension);
    }

    // A last check that the name has not led out of the export folder: the file has to lie
    // directly in it, or nothing is written.
    if (file.getParentDirectory() != folder)
        return {};

    juce::ValueTree profile (treeIds::Profile);
    // Keeps the name as the tree had it, even where the file name had to be changed.
    profile.setProperty (nameProperty, profileName, nullptr);
    profile.setProperty (profileValid, valid, nullptr);
    // This constructor of juce::var copies the bytes, so the caller's buffer is not needed
    // afterwards.
    profile.setProperty (binary, juce::var (data, size), nullptr);
    // Stored as a signed int, the form in which it came from the device; a reader has to convert
    // it to unsigned before comparing, as above.
    profile.setProperty (crc, (int) deviceChecksum, nullptr);

    juce::MemoryOutputStream stream;
    profile.writeToStream (stream);

    // The tree is first written to memory in full, so that the file is replaced in one step by
    // complete contents and no half-written profile takes its place.
    if (! shared::replaceFileAtomically (file, stream.getData(), stream.getDataSize()))
    {
        juce::Logger::writeToLog ("Export Profile: cannot write " + file.getFullPathName());
        return {};
    }

    return file;
}

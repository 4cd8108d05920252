/*
 * Mirrors the device's profile manager and its slots in the Profiles node, and turns profile
 * commands into device commands. The constructor registers the commands, creates the manager-wide
 * parameters, adds one child node per slot and attaches the finished subtree last. Device values
 * come in through read-backs that store silently; client changes go out through onValueChanged
 * handlers. Command handlers hold a shared context, not the model, so they can outlive it. A
 * command that was sent clears the ready parameter, and the read-back of readyId fills it again.
 */
#include "device_server/models/tavra_mini/TavraMiniProfileManager.h"

#include "device_server/models/common/ProfileCommandArguments.h"
#include "device_server/models/common/ProfileName.h"
#include "device_server/models/common/ProfileValueModels.h"
#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"
#include "shared/model/values/WriteRefusalScope.h"

#include <string>

namespace treeIds = shared::treeIds;
using shared::ParameterModelBase;
using Encoding = MaronelDeviceParameters::Encoding;

// Shared between the model and its command handlers. The model fills it while it is constructed
// and clears both raw pointers in its destructor, so a handler must check controls before it calls
// send.
struct TavraMiniProfileManager::CommandContext
{
    MaronelDeviceControlsManager* controls = nullptr;   // null once the model is gone
    shared::ParameterModel<int>* ready = nullptr;
    shared::ValueModelPtr nameModel;

    // Needs both controls and ready to be set. Handlers test only controls, which is enough
    // because the destructor clears the two together.
    void send (const juce::String& commandName, std::uint8_t code, const void* data, size_t size) const
    {
        const bool refused = shared::WriteRefusalScope::runCommand (commandName, [&]
        {
            controls->sendCommand (code, static_cast<const std::uint8_t*> (data), (int) size);
        });

        // Not ready until the device reports its state again; a refused command started nothing.
        if (! refused)
            ready->setValue (0, ParameterModelBase::notifyIfChanged);
    }
};

namespace
{
    int managerId (std::uint8_t parameterId)               { return MaronelDeviceControlsManager::packId (TavraMiniProfileManager::managerType, parameterId, 0); }
    int slotId (std::uint8_t parameterId, int slot)        { return MaronelDeviceControlsManager::packId (TavraMiniProfileManager::slotType, parameterId, (std::uint8_t) slot); }
}

TavraMiniProfileManager::TavraMiniProfileManager (MaronelDeviceControlsManager& c, juce::ValueTree state, juce::ValueTree deviceNode,
                                                  shared::ValueModelService& service, shared::CommandManager* commands,
                                                  MaronelDeviceSynchroniser* synchroniser)
    : context (std::make_shared<CommandContext>()),
      controls (c),
      parameters (c, synchroniser),
      profiles (treeIds::Profiles)
{
    // Must be set before any command arrives, as handlers take a null controls to mean that the
    // model is gone.
    context->controls = &controls;

    // Registering first is possible because the handlers look into the context only when they run.
    // ready and nameModel are filled further down, and both must be in place before the first
    // command is handled.
    if (commands != nullptr)
        registerCommands (deviceNode, *commands);

    createManagerParameters (service);

    // Has to precede the slot loop: createProfileParameters builds the name parameters on this
    // model.
    context->nameModel = service.addValueModel (ProfileValueModels::name());
    const auto positionModel = service.addValueModel (ProfileValueModels::position());
    const auto onOff = service.getValueModel (0);

    for (int slot = 0; slot < numSlots; ++slot)
        profiles.appendChild (createProfileParameters (slot, positionModel, onOff), nullptr);

    // Attached last, so that state receives the subtree with its slots already in it.
    if (state.isValid())
        state.appendChild (profiles, nullptr);
}

// Handlers left in the command manager still share the context; clearing controls turns them into
// no-ops.
TavraMiniProfileManager::~TavraMiniProfileManager()
{
    context->controls = nullptr;
    context->ready = nullptr;
}

// Creates the parameters that concern the manager as a whole, directly on the Profiles node. The
// lambdas capture them by reference, which holds because the parameter set owns each one on the
// heap and does not move it when more are added.
void TavraMiniProfileManager::createManagerParameters (shared::ValueModelService& service)
{
    const auto currentModel = service.addValueModel (ProfileValueModels::currentProfile());
    const auto readyModel = service.addValueModel (ProfileValueModels::managerDone());
    const auto trimModel = service.addValueModel (RangeValueModelDescription { .valType = shared::valueTypeNames::floatType,
                                                                                 .min = -12.0, .max = 12.0, .defaultValue = 0.0,
                                                                                 .interval = 0.1, .displayUnit = "dB" }.toTree());
    const auto onOff = service.getValueModel (0);

    auto& unsaved = parameters.create<int> (profiles, onOff, "unsavedChanges");
    auto& current = parameters.create<int> (profiles, currentModel, "CurProfile");
    auto& trim = parameters.create<float> (profiles, trimModel, "Trim");
    auto& ready = parameters.create<int> (profiles, readyModel, "profileMgrDone");
    context->ready = &ready;

    // ready is not bound, so its write is installed here and its read-back is registered
    // separately at the end of this method. That read-back stores silently, so a state reported by
    // the device is not written back to it.
    ready.onValueChanged = [this] (int value)
    {
        juce::Logger::writeToLog ("Set PM_READY: " + juce::String (value));
        controls.writeValue (managerId (readyId), value);
    };

    // Must come before current.onValueChanged is assigned below. bind installs a direct write,
    // which that assignment replaces; in the reverse order bind would replace the handler and
    // changes would bypass selectionHold.
    parameters.bind (current, managerId (currentProfileId), Encoding::signedValue());
    // The hold gets two callbacks: one sets the selected slot, the other reads the device's actual
    // selection and its unsaved state.
    selectionHold = std::make_unique<ProfileSelectionHold> (profiles, [&current] (int slot, bool evenIfSelected)
    {
        current.setValue (slot, evenIfSelected ? ParameterModelBase::force : ParameterModelBase::notifyIfChanged);
    },
    [this, &current, &unsaved]() -> std::optional<ProfileSelectionHold::DeviceSelection>
    {
        using Width = MaronelDeviceControlsManager::ValueWidth;
        const auto slot = controls.readValue (managerId (currentProfileId), Width::bits8);
        const auto changed = controls.readValue (managerId (unsavedChangesId), Width::bits8);

        // Both reads must succeed before anything is stored, so slot and unsaved flag are updated
        // together or not at all.
        if (! slot.has_value() || ! changed.has_value())
            return std::nullopt;

        // The slot is a signed byte: "none" is -1.
        const auto selected = (int) (std::int8_t) (*slot & 0xff);
        // Stored silently: these values came from the device, and a notifying set could send the
        // slot back to it.
        current.setValue (selected, ParameterModelBase::silent);
        unsaved.setValue (*changed != 0 ? 1 : 0, ParameterModelBase::silent);
        return ProfileSelectionHold::DeviceSelection { selected, *changed != 0 };
    });

    current.onValueChanged = [this] (int slot)
    {
        // When the hold defers the change, nothing is written to the device here.
        if (selectionHold->defer (slot))
            return;

        juce::Logger::writeToLog ("Set Active Profile slot: " + juce::String (slot));
        controls.writeValue (managerId (currentProfileId), slot);
    };

    parameters.bind (trim, managerId (trimId), Encoding::level());
    parameters.bind (unsaved, managerId (unsavedChangesId), Encoding::readOnly());

    // A failed read leaves ready as it was. After a command has set it to 0, this is the path by
    // which the device's next reported state reaches the tree.
    parameters.addReadBack (managerId (readyId), [this, &ready]
    {
        if (const auto raw = controls.readValue (managerId (readyId), MaronelDeviceControlsManager::ValueWidth::bits8))
        {
            juce::Logger::writeToLog ("Profile Manager ready: " + juce::String (*raw));
            ready.setValue ((int) *raw, ParameterModelBase::silent);
        }
    });
}

// Builds the node of one slot and returns it detached; the constructor appends it to Profiles.
// With a synchroniser, the read-backs registered here run at once, so name, position and validity
// already hold device values on return wherever the reads succeeded.
juce::ValueTree TavraMiniProfileManager::createProfileParameters (int slot, const shared::ValueModelPtr& positionModel,
                                                                  const shared::ValueModelPtr& onOff)
{
    juce::ValueTree node (treeIds::Profile, { { treeIds::index, slot } });

    // Names are made upper-case before the model sees them, so the handler constrains them itself.
    auto& name = *names.emplace_back (std::make_unique<shared::ParameterModel<juce::String>> (node, context->nameModel, "name"));
    name.constrainIncomingValues = false;
    auto& position = parameters.create<int> (node, positionModel, "profileIndex");
    auto& valid = parameters.create<int> (node, onOff, "profileValid");
    auto& soundId = parameters.create<int> (node, onOff, "sndIdProf");

    // Starting values, shown until a read succeeds. They are set before the onValueChanged
    // handlers exist, so they do not reach the device through them.
    name.setValue ("Unassigned", ParameterModelBase::notifyIfChanged);
    position.setValue (slot, ParameterModelBase::notifyIfChanged);
    valid.setValue (0, ParameterModelBase::notifyIfChanged);
    soundId.setValue (0, ParameterModelBase::notifyIfChanged);

    name.onValueChanged = [this, slot, &name] (const juce::String& text)
    {
        // The text is converted first and only the result is used from here on: it decides whether
        // anything is sent, fills the field and ends up in the tree.
        const auto forDevice = ProfileName::forDevice (text, context->nameModel.get());

        // Nothing left to send: the tree gets the device's name back.
        if (forDevice.isEmpty())
        {
            readName (slot, name);
            return;
        }

        juce::Logger::writeToLog ("Set Profile slot " + juce::String (slot) + " Name: " + forDevice);
        const auto field = ProfileName::toField (forDevice);
        // The name goes out as a block of bytes through setParameter, not as a number through
        // writeValue like the position.
        controls.setParameter (slotType, (std::uint8_t) slot, nameId, static_cast<const std::uint8_t*> (field.getData()), (int) field.getSize());
        // The tree takes the converted text, which may differ from what the client typed. Storing
        // it silently keeps this handler from running again for its own correction.
        name.setValue (forDevice, ParameterModelBase::silent);
    };

    position.onValueChanged = [this, slot] (int value)
    {
        juce::Logger::writeToLog ("Set Profile slot " + juce::String (slot) + " Position: " + juce::String (value));
        controls.writeValue (slotId (positionId, slot), value);
    };

    parameters.addReadBack (slotId (nameId, slot), [this, slot, &name] { readName (slot, name); });

    parameters.addReadBack (slotId (positionId, slot), [this, slot, &position]
    {
        if (const auto raw = controls.readValue (slotId (positionId, slot), MaronelDeviceControlsManager::ValueWidth::bits8))
        {
            juce::Logger::writeToLog ("USB Profile slot " + juce::String (slot) + " position: " + juce::String (*raw));
            position.setValue ((int) *raw, ParameterModelBase::silent);
        }
    });

    parameters.addReadBack (slotId (validId, slot), [this, slot, &valid]
    {
        if (const auto raw = controls.readValue (slotId (validId, slot), MaronelDeviceControlsManager::ValueWidth::bits8))
        {
            juce::Logger::writeToLog ("Profile slot " + juce::String (slot) + " valid: " + juce::String (*raw));
            valid.setValue ((int) *raw, ParameterModelBase::silent);
        }
    });

    return node;
}

// Used both for the slot's read-back and to restore the name after an unusable edit. A negative
// result from the device leaves the present name alone.
void TavraMiniProfileManager::readName (int slot, shared::ParameterModel<juce::String>& name)
{
    // The buffer is given its full length beforehand, so the request has room for the longest name
    // field.
    std::string field (ProfileName::maxBytes, '\0');

    if (controls.getParameter (slotType, (std::uint8_t) slot, nameId, field) < 0)
        return;

    const auto text = ProfileName::fromField (field.data(), field.size());
    juce::Logger::writeToLog ("Profile slot " + juce::String (slot) + " name: " + text);
    name.setValue (text, ParameterModelBase::silent);
}

// The two factories below build handlers that differ only in code and texts. They keep the texts
// as plain pointers, so callers must pass string literals or others that live as long as the
// command.
void TavraMiniProfileManager::registerCommands (juce::ValueTree deviceNode, shared::CommandManager& commands)
{
    const auto nameCommand = [context = context] (const char* commandName, std::uint8_t code, const char* logText, const char* errorText)
    {
        return [context, commandName, code, logText, errorText] (Message& message)
        {
            if (context->controls == nullptr)
                return;

            // A missing name and one with nothing left after conversion are handled alike: both
            // give an empty string, and no command is sent.
            const auto given = ProfileCommandArguments::getName (message.payload);
            const auto name = given.has_value() ? ProfileName::forDevice (*given, context->nameModel.get()) : juce::String();

            if (name.isEmpty())
            {
                // errorText may be null, as for "Save To A New Profile", in which case the command
                // is dropped without a log entry.
                if (errorText != nullptr)
                    juce::Logger::writeToLog (errorText);

                return;
            }

            juce::Logger::writeToLog (logText + name);
            const auto field = ProfileName::toField (name);
            context->send (commandName, code, field.getData(), field.getSize());
        };
    };

    const auto slotCommand = [context = context] (const char* commandName, std::uint8_t code, const char* logText)
    {
        return [context, commandName, code, logText] (Message& message)
        {
            const auto slot = ProfileCommandArguments::getSlot (message.payload);

            if (context->controls == nullptr || ! slot.has_value())
                return;

            juce::Logger::writeToLog (logText + juce::String (*slot));
            // The slot travels as one byte, so slot 3 is sent as the single byte 3.
            const auto lowByte = (std::uint8_t) (*slot & 0xff);
            context->send (commandName, code, &lowByte, 1);
        };
    };

    using Id = shared::CommandManager::CommandId;

    commands.addCommand (deviceNode, Id::newProfile, "New Profile",
                         nameCommand ("New Profile", newProfileCode, "New Profile named: ", "Error: NewProfileHandler called without a profile name"));
    commands.addCommand (deviceNode, Id::newSoundIdProfile, "New SoundID Profile",
                         nameCommand ("New SoundID Profile", newSoundIdProfileCode, "New SoundID Profile named: ",
                                      "Error: newSoundIdProfileHandler called without a profile name"));

    // The payload must be an array, but its contents are not used: the command concerns the
    // current profile and carries four zero bytes.
    commands.addCommand (deviceNode, Id::saveProfile, "Save Profile", [context = context] (Message& message)
    {
        if (context->controls == nullptr || ! ProfileCommandArguments::isArray (message.payload))
            return;

        juce::Logger::writeToLog ("Save Current Profile");
        const std::uint8_t nothing[4] {};
        context->send ("Save Profile", saveProfileCode, nothing, sizeof (nothing));
    });

    commands.addCommand (deviceNode, Id::deleteProfile, "Delete Profile",
                         slotCommand ("Delete Profile", deleteProfileCode, "Delete Profile slot: "));
    commands.addCommand (deviceNode, Id::duplicateProfile, "Duplicate Profile",
                         slotCommand ("Duplicate Profile", duplicateProfileCode, "Duplicate Profile slot:"));
    commands.addCommand (deviceNode, Id::saveToANewProfile, "Save To A New Profile",
                         nameCommand ("Save To A New Profile", saveToNewProfileCode, "New Profile named: ", nullptr));
}

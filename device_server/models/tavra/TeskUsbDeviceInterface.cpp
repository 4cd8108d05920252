/*
 * Assembles what the server runs for one USB audio device and takes it apart again. init builds
 * the models one after another on a shared, still detached state node, handing them their USB
 * units, the common value model service and the synchroniser, which may be null. The polling timer
 * later moves the data: its ticks drive the meter server and the synchroniser. Once the node has
 * joined the device tree, polling starts and the tray menu is built from parameters found in that
 * node. The destructor cuts the links from tray, timer and refused writes before any member goes.
 */
#include "device_server/models/tavra/TeskUsbDeviceInterface.h"

#include "shared/model/tree/TreeQuery.h"
#include "device_server/models/common/FirmwareUpdater.h"
#include "device_server/services/ParameterValueMenuItem.h"
#include "device_server/services/SubMenuItem.h"
#include "device_server/models/UsbDeviceManager.h"
#include "device_server/models/tavra/TeskMixerConfig.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/LookupTableValueModel.h"

#include "TavraBuildSettings.h"

namespace treeIds = shared::treeIds;

// Vendor, product and kind together select the table slot, so a second call only assigns the same
// slot again. The creator just constructs the interface; no model exists until init runs.
void TeskUsbDeviceInterface::registerCreators()
{
    UsbDeviceManager::getUacInterfaceCreators()[UsbDeviceManager::makeKey (tavra::build::makerVendorId, productId, DeviceKind::audioClass)]
        = [] (UacLib::UsbDeviceHandle* device) { return std::make_unique<TeskUsbDeviceInterface> (device); };
}

// A name's position decides which level it labels, and addMeterGroups takes the group's size from
// the list. The 16 names have to match the 16 passed to the meter banks in init.
juce::StringArray TeskUsbDeviceInterface::getPreMeterNames()
{
    return { "L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LW", "RW", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR" };
}

// Differs from the pre-meter names only in the fourth entry, SUB instead of LFE.
juce::StringArray TeskUsbDeviceInterface::getPostMeterNames()
{
    return { "L", "R", "C", "SUB", "LS", "RS", "LRS", "RRS", "LW", "RW", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR" };
}

TeskUsbDeviceInterface::TeskUsbDeviceInterface (UacLib::UsbDeviceHandle* deviceHandle)
    : UacUsbDeviceInterface (deviceHandle, "1.1.4"),
      audioDevice (deviceHandle)
{
}

TeskUsbDeviceInterface::~TeskUsbDeviceInterface()
{
    juce::Logger::writeToLog ("~TeskUsbDeviceInterface()");

    // The tray keeps pointers to the entries; no tick may reach a model or the meters while they go,
    // and no refused write the synchroniser.
    withdrawMenuItems();
    pollingTimer.stop();
    // audioDevice is the first member declared and so the last destroyed: it outlives the
    // synchroniser.
    audioDevice.setRefusedWriteHandler (nullptr);

    // Null when init stopped at the firmware check. The server is declared after the timer and so
    // destroyed before it, which would leave the timer with a dangling listener.
    if (meterServer != nullptr)
        pollingTimer.removeListener (meterServer.get());

    // The device server runs for its TAVRA.
    DeviceServerHost::get().requestQuitAfterDeviceLeft();
}

// Takes the first unit listed for the code, or gives null when there is none; init hands that null
// on to the models.
UacLib::UacAudioUnitBase* TeskUsbDeviceInterface::findExtensionUnit (int code) const
{
    const auto units = audioDevice.findExtensionUnitsByCode (code);
    return units.empty() ? nullptr : units.front();
}

void TeskUsbDeviceInterface::addMeterGroups (const juce::String& first, const juce::StringArray& firstNames, UacMeterBank& firstBank,
                                             const juce::String& second, const juce::StringArray& secondNames, UacMeterBank& secondBank)
{
    // The callback copies the bank's pointer, not the loop variable, so the bank has to stay alive
    // for as long as the server may read it.
    for (auto [name, names, bank] : { std::tuple { first, firstNames, &firstBank }, std::tuple { second, secondNames, &secondBank } })
        meterServer->addMeterGroup ({ name, names.size(), -1, names }, [bank] { return bank->read(); });
}

void TeskUsbDeviceInterface::init (shared::Device& device, shared::CommandManager* commandManager,
                                   maronel::network::MessageBroadcaster& broadcaster)
{
    // Stopping here leaves the model pointers null and the timer unstarted.
    if (! checkFirmware (device))
        return;

    refusalNotice.publishOn (device.tree);

    if (commandManager != nullptr)
        commandManager->addCommand (device, shared::CommandManager::launchDfu, "LaunchDfu",
                                    [] (auto&) { launchFirmwareUpdater(); });

    // A ValueTree is a handle to a shared node: children the models add through their own handles
    // appear here too.
    juce::ValueTree state (treeIds::State);

    meterServer = std::make_unique<UacMeterServer> (device, broadcaster);
    pollingTimer.addListener (meterServer.get());

    preMeterLevels = std::make_unique<UacMeterBank> (audioDevice.findUnit (dspInputUnitId), 0, 16);
    postMeterLevels = std::make_unique<UacMeterBank> (audioDevice.findUnit (outputUnitId), 0, 16);
    addMeterGroups ("Pre PPM", getPreMeterNames(), *preMeterLevels, "Post PPM", getPostMeterNames(), *postMeterLevels);

    auto* systemUnit = findExtensionUnit (systemCode);

    // Without a system unit there is no change queue to poll: the synchroniser stays null and no
    // DeviceReadBack is built.
    if (systemUnit != nullptr)
    {
        stateSynchroniser = std::make_unique<UacLib::UacStateSynchroniser> (*systemUnit, changeQueueSelector);
        stateSynchroniser->attachTo (pollingTimer);
    }

    auto* synchroniser = stateSynchroniser.get();
    // Installed before the first model is built, so a write refused during a model's construction
    // is already followed.
    followRefusedWrites (audioDevice, synchroniser, refusalNotice);
    auto* outputUnit = audioDevice.findUnit (outputUnitId);

    systemModel = std::make_unique<TeskSystemModel> (systemUnit, device, state, valueModelService, commandManager,
                                                     audioDevice, synchroniser);
    inputControlModel = std::make_unique<TeskInputControlModel> (audioDevice.findUnit (inputUnitId), state,
                                                                 valueModelService, synchroniser);
    roomCorrectionModel = std::make_unique<TeskRoomCorrectionModel> (findExtensionUnit (roomCorrectionCode), outputUnit,
                                                                     state, valueModelService, synchroniser);

    juce::ValueTree routers (treeIds::Routers);
    state.appendChild (routers, nullptr);
    dspRouterModel = std::make_unique<TeskDspRouterModel> (audioDevice.findUnit (dspRouterUnitId), routers, valueModelService, synchroniser);
    outputRouterModel = std::make_unique<TeskOutputRouterModel> (audioDevice.findUnit (outputRouterUnitId), routers, valueModelService, synchroniser);
    aesRouterModel = std::make_unique<TeskAesRouterModel> (audioDevice.findUnit (aesRouterUnitId), routers, valueModelService, synchroniser);

    // Needs the room correction model built above: looked up before that, the child would not be
    // found and the DSP input controls would get an invalid tree.
    auto roomCorrection = state.getChildWithName (treeIds::RoomCorrection);
    dspInputControlModel = std::make_unique<TeskDspInputControlModel> (audioDevice.findUnit (dspInputUnitId), roomCorrection,
                                                                       valueModelService, synchroniser);
    outputControlModel = std::make_unique<TeskOutputControlModel> (outputUnit, audioDevice.findUnit (soloUnitId), state,
                                                                   valueModelService, synchroniser);

    // The casts below turn a missing unit, or one of another class, into null; the mixer meters
    // take the unit uncast.
    auto* mixerUnit = audioDevice.findUnit (mixerUnitId);
    const TeskMixerConfig mixerConfig;
    mixerModel = std::make_unique<MixerModel> (dynamic_cast<UacLib::UacExtensionUnit*> (mixerUnit),
                                               dynamic_cast<UacLib::UacFeatureUnit*> (audioDevice.findUnit (cueBusUnitId)),
                                               state, valueModelService, mixerConfig, synchroniser);

    mixerLevels = std::make_unique<TeskMixerMeters> (mixerUnit);
    addMeterGroups (TeskMixerMeters::inputsGroupName, TeskMixerMeters::getInputMeterNames(), mixerLevels->inputs,
                    TeskMixerMeters::outputsGroupName, TeskMixerMeters::getOutputMeterNames(), mixerLevels->outputs);

    rendererModel = std::make_unique<TeskRendererModel> (systemUnit, state, valueModelService, synchroniser);
    applicationSyncModel = createApplicationSyncModel (state, valueModelService);

    device.tree.appendChild (valueModelService.getValueModelsTree(), nullptr);
    createPresets (device, commandManager, "Save To File", "Load File");

    profileManager = std::make_unique<TeskProfileManager> (findExtensionUnit (profileManagerCode), findExtensionUnit (profileSlotCode),
                                                           device, state, valueModelService, commandManager, synchroniser);

    if (synchroniser != nullptr)
        readBack = std::make_unique<DeviceReadBack> (state, [this, synchroniser]
        {
            // Two counts are compared rather than one tested for zero, so failures from before
            // this read-back do not matter: 7 then 9 returns false, 7 then 7 returns true.
            const auto failedBefore = audioDevice.getFailedReads();
            synchroniser->readBackEverything();
            return audioDevice.getFailedReads() == failedBefore;
        });

    device.tree.appendChild (state, nullptr);
    // Ticks begin only after the listeners are attached and the state is in the device tree.
    pollingTimer.start();
    setMenuItems (createMenuItems (state));
}

MenuItems TeskUsbDeviceInterface::createMenuItems (const juce::ValueTree& state) const
{
    const auto system = state.getChildWithName ("System");

    auto find = [] (const juce::ValueTree& tree, const juce::String& name)
    {
        juce::ValueTree found;
        shared::tree::findDescendantWithProperty (tree, treeIds::param, treeIds::name, name, found);
        return found;
    };

    const auto sampleRate = find (system, "SR");
    // Stays invalid when no such parameter is found, and the sample rate entries are then
    // disabled.
    const auto clockSource = find (system.getChildWithName ("ClockSources"), "CurClkSrc");
    const auto bufferSize = find (system, "BufferSize");

    // One entry per lookup entry that has both a value and a name, in the table's order.
    auto subMenu = [this] (const juce::String& title, const juce::ValueTree& parameter, std::function<bool()> isEnabled)
    {
        auto menu = std::make_unique<SubMenuItem> (title);
        // An invalid parameter asks for key -1, and a model of another type casts to null; the
        // check below then leaves the submenu in place without entries.
        auto model = std::dynamic_pointer_cast<shared::LookupTableValueModel> (
            valueModelService.getValueModel ((int) parameter.getProperty (treeIds::key, -1)));

        if (parameter.isValid() && model != nullptr)
            for (int i = 0; i < model->getNumEntries(); ++i)
                if (const auto value = model->getValueAt (i), name = model->getNameAt (i); ! value.isVoid() && ! name.isVoid())
                    menu->items.push_back (std::make_unique<ParameterValueMenuItem> (name.toString(), parameter, value, isEnabled));

        return menu;
    };

    MenuItems items;
    // Evaluated at each call against the live node, so a change of clock needs no new menu: value
    // 0 enables the rates, value 1 disables them.
    items.push_back (subMenu ("Set Sample Rate", sampleRate, [clockSource]
    {
        return clockSource.isValid() && (int) clockSource.getProperty (treeIds::value) == 0;
    }));
    items.push_back (subMenu ("Set ASIO Buffer Size", bufferSize, [] { return true; }));
    return items;
}

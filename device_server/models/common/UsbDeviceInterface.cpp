/*
 * Prepares what every USB device shares: value-model factories, two value models with fixed ids,
 * the firmware check, presets and the host's menu items. The factories are registered before the
 * first value model is added, because the service relies on them to build a model from its
 * description. What is handed to the host can outlast a call, so the destructor lowers a shared
 * flag for the alert's callback and withdraws the menu items.
 */
#include "device_server/models/common/UsbDeviceInterface.h"

#include "device_server/models/common/FirmwareUpdater.h"
#include "device_server/models/common/LookupValueModelDescription.h"
#include "device_server/models/common/RangeValueModelDescription.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/values/ValueTypeNames.h"
#include "shared/model/values/VersionComparison.h"

namespace treeIds = shared::treeIds;

UsbDeviceInterface::UsbDeviceInterface (const juce::String& deviceName, const juce::String& firmwareVersion)
    : name (deviceName), requiredFirmwareVersion (firmwareVersion)
{
    lookupFactory = std::make_shared<shared::LookupTableValueModelFactory>();
    valueModelService.registerFactory (lookupFactory);
    rangeFactory = std::make_shared<shared::RangeValueModelFactory>();
    valueModelService.registerFactory (rangeFactory);

    // Every device starts with these two, under fixed ids that its models and clients rely on.
    valueModelService.addValueModel (makeSwitchValueModel());
    valueModelService.addValueModel (makeLevelValueModel());
}

juce::ValueTree UsbDeviceInterface::makeSwitchValueModel()
{
    auto switches = LookupValueModelDescription { shared::valueTypeNames::intType, { { 0, {} }, { 1, {} } } }.toTree();
    return switches.setProperty ("vmId", switchValueModelId, nullptr);
}

juce::ValueTree UsbDeviceInterface::makeLevelValueModel()
{
    auto levels = RangeValueModelDescription { shared::valueTypeNames::floatType, -128.0, 0.0, -128.0, 1.0, 4.0, "dB" }.toTree();
    return levels.setProperty ("vmId", levelValueModelId, nullptr);
}

UsbDeviceInterface::~UsbDeviceInterface()
{
    *alive = false;
    withdrawMenuItems();
}

juce::String UsbDeviceInterface::makeDeviceName (const juce::String& productName)
{
    // The maker's word is matched without regard to case. Spaces are removed last, which also
    // takes the gap the word leaves: the word followed by "Unit Two" becomes "UnitTwo".
    return productName.replace ("Maronel", {}, true).removeCharacters (" ");
}

DeviceServerHost::Alert UsbDeviceInterface::getFirmwareUpdateAlert()
{
    return { "Tavra Firmware Update Required", "Press OK to perform a firmware update.", { "OK" } };
}

// False says only that the reported version is below the minimum; the alert's answer arrives
// separately through the callback, so the caller must not take it as a finished update.
bool UsbDeviceInterface::checkFirmware (const shared::Device& device)
{
    const auto version = device.tree[treeIds::version].toString();
    const auto minimum = device.tree["minVersion"].toString();

    if (shared::isVersionAtLeast (version, minimum))
        return true;

    // The alert's callback may come after this interface is gone if a host ignores the close.
    firmwareAlert = DeviceServerHost::get().showAlert (getFirmwareUpdateAlert(), [flag = alive] (int result)
    {
        if (*flag)
            launchFirmwareUpdater (result);
    });

    return false;
}

void UsbDeviceInterface::createPresets (shared::Device& device, shared::CommandManager* commandManager,
                                        const juce::String& saveCommandName, const juce::String& loadCommandName)
{
    // Created before the early return, so the manager exists even without a command manager. The
    // commands reach it through this object at the time they run, so they use the current manager
    // if it is replaced, and they must not run after this object is gone.
    presetManager = std::make_unique<PresetManager> (device.tree);

    if (commandManager == nullptr)
        return;

    commandManager->addCommand (device, shared::CommandManager::saveToFile, saveCommandName, [this] (auto& message)
    {
        presetManager->savePreset (PresetManager::getPresetName (message.payload));
    });

    commandManager->addCommand (device, shared::CommandManager::loadFile, loadCommandName, [this] (auto& message)
    {
        presetManager->loadPreset (PresetManager::getPresetName (message.payload));
    });
}

void UsbDeviceInterface::setMenuItems (MenuItems items)
{
    // The old items have to go first, while menuItems still lists them; once it is overwritten,
    // the host could no longer be told which ones to remove. An empty list therefore just clears
    // the menu.
    withdrawMenuItems();
    menuItems = std::move (items);

    if (! menuItems.empty())
        DeviceServerHost::get().addMenuItems (menuItems);
}

void UsbDeviceInterface::withdrawMenuItems()
{
    if (menuItems.empty())
        return;

    DeviceServerHost::get().removeMenuItems (menuItems);
    // Emptying the list makes a further call do nothing, so setMenuItems and the destructor can
    // both call this without removing the same items twice.
    menuItems.clear();
}

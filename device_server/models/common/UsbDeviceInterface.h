#pragma once

#include "device_server/models/common/DeviceInterface.h"
#include "device_server/models/common/DeviceServerHost.h"
#include "device_server/models/common/RefusalNotice.h"
#include "device_server/services/MenuItem.h"
#include "shared/model/values/LookupTableValueModelFactory.h"
#include "shared/model/values/RangeValueModelFactory.h"
#include "shared/model/values/ValueModelService.h"

/** What every product's interface shares: the device's name and required firmware version, its
    own value-model service, which starts with the two models every device has

        vm 0: lookup of the values 0 and 1, to which every switch is bound;
        vm 1: range of -128 to 0 dB in steps of 1, skew 4;

    the firmware check with its update alert, the device's presets and their two commands, the
    device's tray-menu entries, which are withdrawn from the tray when the interface goes, and the
    notice of the changes the device refused, which a product publishes on its device node in init.
*/
class UsbDeviceInterface : public DeviceInterface
{
public:
    static constexpr int switchValueModelId = 0;
    static constexpr int levelValueModelId = 1;

    UsbDeviceInterface (const juce::String& name, const juce::String& requiredFirmwareVersion);
    ~UsbDeviceInterface() override;

    /** The descriptions of vm 0 and vm 1, with their "vmId". */
    static juce::ValueTree makeSwitchValueModel();
    static juce::ValueTree makeLevelValueModel();

    void stop() override {}

    juce::String getName() const override                       { return name; }
    juce::String getRequiredFirmwareVersion() const override    { return requiredFirmwareVersion; }

    shared::ValueModelService& getValueModelService() noexcept  { return valueModelService; }

    /** What the user is told of the changes the device refused. */
    RefusalNotice& getRefusalNotice() noexcept                  { return refusalNotice; }

    /** The tray entries handed to the tray (empty for most products). */
    const MenuItems& getMenuItems() const noexcept              { return menuItems; }

    /** Whether the device node's "version" is at least its "minVersion". When it is not, the
        firmware-update alert is shown and kept until it is dismissed or this interface goes;
        dismissing it launches the firmware updater.
    */
    bool checkFirmware (const shared::Device& device);

    /** Whether the firmware-update alert is up. */
    bool isShowingFirmwareAlert() const noexcept                { return firmwareAlert != nullptr; }

    /** The product name without every "Maronel" (any case) and without spaces. */
    static juce::String makeDeviceName (const juce::String& productName);

    /** The texts of the firmware-update alert. */
    static DeviceServerHost::Alert getFirmwareUpdateAlert();

    const juce::String name;
    const juce::String requiredFirmwareVersion;

protected:
    /** Creates the device's presets (its "Presets" child) and, with a command manager, registers the
        save command (0) and then the load command (1) under the given names.
    */
    void createPresets (shared::Device& device, shared::CommandManager* commandManager,
                        const juce::String& saveCommandName, const juce::String& loadCommandName);

    /** Keeps the entries and hands them to the tray. */
    void setMenuItems (MenuItems items);

    /** Takes the entries out of the tray and destroys them; products call it first when they go. */
    void withdrawMenuItems();

    RefusalNotice refusalNotice;
    shared::ValueModelFactoryRegistry valueModelFactories;
    shared::ValueModelService valueModelService { valueModelFactories };
    std::shared_ptr<shared::LookupTableValueModelFactory> lookupFactory;
    std::shared_ptr<shared::RangeValueModelFactory> rangeFactory;

private:
    std::unique_ptr<DeviceServerHost::ShownAlert> firmwareAlert;
    MenuItems menuItems;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (UsbDeviceInterface)
};

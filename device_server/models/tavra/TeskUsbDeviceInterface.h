#pragma once

#include "device_server/services/UacMeterServer.h"
#include "device_server/models/common/DeviceReadBack.h"
#include "device_server/models/common/UacMeterBank.h"
#include "device_server/models/common/UacUsbDeviceInterface.h"
#include "device_server/models/tavra/ApplicationSyncModel.h"
#include "device_server/models/tavra/MixerModel.h"
#include "device_server/models/tavra/TeskAesRouterModel.h"
#include "device_server/models/tavra/TeskDspInputControlModel.h"
#include "device_server/models/tavra/TeskDspRouterModel.h"
#include "device_server/models/tavra/TeskInputControlModel.h"
#include "device_server/models/tavra/TeskMixerMeters.h"
#include "device_server/models/tavra/TeskOutputControlModel.h"
#include "device_server/models/tavra/TeskOutputRouterModel.h"
#include "device_server/models/tavra/TeskProfileManager.h"
#include "device_server/models/tavra/TeskRoomCorrectionModel.h"
#include "device_server/models/tavra/TeskSystemModel.h"
#include "device_server/renderer/TeskRendererModel.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"

/** The TAVRA's interface (product id 0x000e). init checks the firmware (1.1.4 or later), builds every
    model of the device on a "State" node that joins the device node only once all of them exist, adds
    the four meter groups ("Pre PPM", "Post PPM", "Mixer Inputs", "Mixer Outputs"), the value models,
    presets and commands 0, 1 and 13, starts polling and puts "Set Sample Rate" and "Set ASIO Buffer
    Size" in the tray menu. The device node's children come as "CMDs", "Meters", "VMs", "Presets",
    "State".

    The device server lives for its TAVRA: destroying the interface asks the application to quit.
*/
class TeskUsbDeviceInterface : public UacUsbDeviceInterface
{
public:
    static constexpr uint16_t productId = 0x000e;

    /** Extension codes of the units found by kind rather than by id. */
    static constexpr int systemCode = 0, roomCorrectionCode = 3, profileSlotCode = 4, profileManagerCode = 6;
    static constexpr uint8_t changeQueueSelector = 13;

    /** Units found by id. */
    static constexpr int cueBusUnitId = 12, dspInputUnitId = 14, outputUnitId = 15, dspRouterUnitId = 51,
                         outputRouterUnitId = 54, inputUnitId = 58, aesRouterUnitId = 63, soloUnitId = 70, mixerUnitId = 71;

    explicit TeskUsbDeviceInterface (UacLib::UsbDeviceHandle* deviceHandle);
    ~TeskUsbDeviceInterface() override;

    void init (shared::Device& device, shared::CommandManager* commandManager,
               maronel::network::MessageBroadcaster& broadcaster) override;

    /** Adds the product's row to the device manager's Audio Class creator table. */
    static void registerCreators();

    static juce::StringArray getPreMeterNames();
    static juce::StringArray getPostMeterNames();

    UacLib::PollingTimer& getPollingTimer() noexcept            { return pollingTimer; }
    MeterServer* getMeterServer() const noexcept                { return meterServer.get(); }
    UacLib::UsbAudioDevice& getAudioDevice() noexcept           { return audioDevice; }
    TeskRendererModel* getRendererModel() const noexcept        { return rendererModel.get(); }

private:
    UacLib::UacAudioUnitBase* findExtensionUnit (int code) const;
    void addMeterGroups (const juce::String& first, const juce::StringArray& firstNames, UacMeterBank& firstBank,
                         const juce::String& second, const juce::StringArray& secondNames, UacMeterBank& secondBank);
    MenuItems createMenuItems (const juce::ValueTree& state) const;

    UacLib::UsbAudioDevice audioDevice;
    std::unique_ptr<TeskSystemModel> systemModel;
    std::unique_ptr<TeskInputControlModel> inputControlModel;
    std::unique_ptr<TeskDspInputControlModel> dspInputControlModel;
    std::unique_ptr<TeskOutputControlModel> outputControlModel;
    std::unique_ptr<TeskRoomCorrectionModel> roomCorrectionModel;
    std::unique_ptr<TeskDspRouterModel> dspRouterModel;
    std::unique_ptr<TeskOutputRouterModel> outputRouterModel;
    std::unique_ptr<TeskAesRouterModel> aesRouterModel;
    std::unique_ptr<TeskRendererModel> rendererModel;
    std::unique_ptr<MixerModel> mixerModel;
    std::unique_ptr<ApplicationSyncModel> applicationSyncModel;
    std::unique_ptr<UacLib::UacStateSynchroniser> stateSynchroniser;
    std::unique_ptr<TeskProfileManager> profileManager;
    std::unique_ptr<DeviceReadBack> readBack;
    UacLib::PollingTimer pollingTimer;
    std::unique_ptr<UacMeterServer> meterServer;
    std::unique_ptr<UacMeterBank> preMeterLevels, postMeterLevels;
    std::unique_ptr<TeskMixerMeters> mixerLevels;
};

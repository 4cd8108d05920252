#pragma once

#include "device_server/services/UacMeterServer.h"
#include "device_server/models/common/UacMeterBank.h"
#include "device_server/models/common/UacUsbDeviceInterface.h"
#include "device_server/models/lumo/LumoInputControlModel.h"
#include "device_server/models/lumo/LumoOutputControlModel.h"
#include "device_server/usb/uac/PollingTimer.h"
#include "device_server/usb/uac/UacStateSynchroniser.h"
#include "device_server/usb/uac/UsbAudioDevice.h"

#include <map>
#include <vector>

/** The interface of the Lumo family of Audio Class devices (product ids 0x000a, 0x0006 and 0x0007):
    input gain and phantom power per input channel, volume and mute per output channel, the mixer's
    input and output meters, presets and the two preset commands.

    The family has no firmware check; its device node gets "State", "Meters" (with a mixer unit),
    "VMs", "Presets" and "CMDs", in that order. Destroying it does not end the device server.
*/
class LumoUsbDeviceInterface : public UacUsbDeviceInterface
{
public:
    static constexpr uint16_t productIds[] { 0x000a, 0x0006, 0x0007 };

    /** Units the family's controls live in. */
    static constexpr int inputUnitId = 58, outputUnitId = 59;
    static constexpr int changeQueueUnitId = 62, changeQueueExtensionCode = 0, changeQueueSelector = 6;

    explicit LumoUsbDeviceInterface (UacLib::UsbDeviceHandle* deviceHandle);
    ~LumoUsbDeviceInterface() override;

    void init (shared::Device& device, shared::CommandManager* commandManager,
               maronel::network::MessageBroadcaster& broadcaster) override;

    /** Adds the family's rows to the device manager's Audio Class creator table. */
    static void registerCreators();

    /** The meter names of a product's mixer inputs and outputs, in meter order; empty lists for a
        product without an entry.
    */
    static std::map<uint16_t, std::vector<juce::String>>& getInputChannelNames();
    static std::map<uint16_t, std::vector<juce::String>>& getOutputChannelNames();

    UacLib::PollingTimer& getPollingTimer() noexcept                { return pollingTimer; }
    LumoInputControlModel* getInputControlModel() const noexcept    { return inputControlModel.get(); }
    LumoOutputControlModel* getOutputControlModel() const noexcept  { return outputControlModel.get(); }
    MeterServer* getMeterServer() const noexcept                    { return meterServer.get(); }

private:
    UacLib::UsbAudioDevice audioDevice;
    std::unique_ptr<UacMeterBank> inputLevels, outputLevels;
    std::unique_ptr<LumoInputControlModel> inputControlModel;
    std::unique_ptr<LumoOutputControlModel> outputControlModel;
    std::unique_ptr<UacLib::UacStateSynchroniser> stateSynchroniser;
    UacLib::PollingTimer pollingTimer;
    std::unique_ptr<UacMeterServer> meterServer;
};

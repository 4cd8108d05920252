#pragma once

#include "device_server/services/MeterServer.h"
#include "device_server/models/common/DeviceReadBack.h"
#include "device_server/models/common/MaronelDeviceInterface.h"
#include "device_server/models/tavra_mini/MaronelDeviceControlsManager.h"
#include "device_server/models/tavra_mini/MaronelDeviceSynchroniser.h"
#include "device_server/models/tavra_mini/TavraMiniDspInputControlModel.h"
#include "device_server/models/tavra_mini/TavraMiniDspRouterModel.h"
#include "device_server/models/tavra_mini/TavraMiniOutputControlModel.h"
#include "device_server/models/tavra_mini/TavraMiniProfileManager.h"
#include "device_server/models/tavra_mini/TavraMiniRoomCorrectionModel.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

/** The interface of the TAVRA Mini (product id 0x0013, a vendor-request device): it reads the serial
    number, checks the firmware, builds the models under "State", publishes the meter groups "Pre PPM"
    (L, R) and "Post PPM" (L, R, SUB) and the firmware-update command (13), and runs the synchroniser,
    which every 10 ms reads the device's change records into the models and then sends the levels.

    With firmware below 1.0.0 the node keeps its identity and "serialNumber" only, and the
    firmware-update alert is shown. A device error stops the synchroniser for good (the device
    manager calls stop); the node stays until the device leaves. Destroying the interface asks the
    device server to quit. Message thread only.
*/
class TavraMiniUsbDeviceInterface : public MaronelDeviceInterface
{
public:
    static constexpr std::uint16_t productId = 0x0013;
    static constexpr int numPreLevels = 2, numPostLevels = 3;

    using ErrorCallback = MaronelDeviceControlsManager::ErrorHandler;

    TavraMiniUsbDeviceInterface (MaronelDevices::MaronelDevice* device, ErrorCallback onError);
    ~TavraMiniUsbDeviceInterface() override;

    void init (shared::Device& device, shared::CommandManager* commandManager,
               maronel::network::MessageBroadcaster& broadcaster) override;

    /** Stops the synchroniser; nothing more is read from the device. */
    void stop() override;

    /** Adds the Mini's row to the device manager's vendor-request creator table. */
    static void registerCreators();

    MaronelDeviceSynchroniser& getSynchroniser() noexcept   { return synchroniser; }
    MeterServer* getMeterServer() const noexcept             { return meterServer.get(); }

private:
    juce::var readLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels);

    // Declared so that the models go first, then the meters, the synchroniser and the controls manager
    // they point to.
    MaronelDeviceControlsManager controls;
    MaronelDeviceSynchroniser synchroniser { controls };
    std::vector<std::uint16_t> preLevels, postLevels;
    std::unique_ptr<MeterServer> meterServer;
    std::unique_ptr<TavraMiniRoomCorrectionModel> roomCorrection;
    std::unique_ptr<TavraMiniDspInputControlModel> dspInput;
    std::unique_ptr<TavraMiniDspRouterModel> dspRouter;
    std::unique_ptr<TavraMiniOutputControlModel> outputs;
    std::unique_ptr<TavraMiniProfileManager> profiles;
    std::unique_ptr<DeviceReadBack> readBack;   // what an import checks the device holds with
};

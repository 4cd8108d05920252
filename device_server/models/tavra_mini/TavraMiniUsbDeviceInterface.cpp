/*
 * Connects one USB device to the device tree: init reads the serial number, checks the firmware,
 * then builds meters, room correction, input, router, outputs and profiles around one controls
 * manager and one synchroniser. The synchroniser's timer drives the running state, and its tick
 * callback sends the meter levels. The order in init matters, because later models take nodes made
 * by earlier ones and the timer starts last. The destructor stops the timer before it releases
 * what the ticks use, then asks the host to quit.
 */
#include "device_server/models/tavra_mini/TavraMiniUsbDeviceInterface.h"

#include "device_server/models/common/DeviceServerHost.h"
#include "device_server/models/common/FirmwareUpdater.h"
#include "device_server/models/UsbDeviceManager.h"
#include "shared/model/tree/TreeIds.h"

#include "TavraBuildSettings.h"

namespace treeIds = shared::treeIds;

namespace
{
    const juce::Identifier serialNumber { "serialNumber" };
    constexpr std::uint8_t deviceInformationType = 0, serialNumberId = 1;
}

// The table entry is found by vendor id, product id and device kind together, so registration has
// to come before the device manager looks up a creator for this device.
void TavraMiniUsbDeviceInterface::registerCreators()
{
    UsbDeviceManager::getVendorInterfaceCreators()[UsbDeviceManager::makeKey (tavra::build::makerVendorId, productId, DeviceKind::vendorRequest)]
        = [] (MaronelDevices::MaronelDevice* device, UsbDeviceManager::ErrorCallback onError)
          {
              return std::make_unique<TavraMiniUsbDeviceInterface> (device, std::move (onError));
          };
}

TavraMiniUsbDeviceInterface::TavraMiniUsbDeviceInterface (MaronelDevices::MaronelDevice* device, ErrorCallback onError)
    : MaronelDeviceInterface (device, "1.0.0"),
      controls (device, std::move (onError))
{
    controls.setRefusalListener (&refusalNotice);
}

TavraMiniUsbDeviceInterface::~TavraMiniUsbDeviceInterface()
{
    juce::Logger::writeToLog ("Tavra Mini Stopping");
    synchroniser.stopTimer();
    juce::Logger::writeToLog ("~TavraMiniUsbDeviceInterface()");

    // With the timer stopped, the objects that work on the models go first. The tick callback is
    // cleared before meterServer is released because it dereferences that pointer. After a failed
    // firmware check these pointers are still null, and resetting them does nothing.
    readBack.reset();
    profiles.reset();
    roomCorrection.reset();
    outputs.reset();
    dspRouter.reset();
    dspInput.reset();
    synchroniser.setTickCallback (nullptr);
    meterServer.reset();

    DeviceServerHost::get().requestQuitAfterDeviceLeft();
}

// Halts the ticks only; the models and their tree stay until the destructor runs.
void TavraMiniUsbDeviceInterface::stop()
{
    juce::Logger::writeToLog ("Tavra Mini Stopping");
    synchroniser.stopTimer();
}

juce::var TavraMiniUsbDeviceInterface::readLevels (std::uint16_t meterId, std::vector<std::uint16_t>& levels)
{
    // levels is a member buffer of the caller, so its storage is kept from one tick to the next.
    controls.getMeterLevels (meterId, levels);

    juce::Array<juce::var> values;

    for (auto level : levels)
        values.add ((int) level);

    return values;
}

void TavraMiniUsbDeviceInterface::init (shared::Device& device, shared::CommandManager* commandManager,
                                        maronel::network::MessageBroadcaster& broadcaster)
{
    // The device's text up to its first zero byte; a failed read leaves it empty.
    std::string serial;

    // Without a zero byte, find returns npos and substr keeps the whole text.
    if (const auto received = controls.getParameter (deviceInformationType, 0, serialNumberId, serial); received > 0)
        serial = serial.substr (0, serial.find ('\0'));
    else
        serial.clear();

    device.tree.setProperty (serialNumber, juce::String::fromUTF8 (serial.data(), (int) serial.size()), nullptr);
    // setProperty notifies listeners only when the value differs, so this message reaches them
    // even if the same serial number was already set.
    device.tree.sendPropertyChangeMessage (serialNumber);

    // Leaving here means that no meters or models exist and the timer never starts, while the
    // serial number is already published.
    if (! checkFirmware (device))
        return;

    refusalNotice.publishOn (device.tree);

    if (commandManager != nullptr)
        commandManager->addCommand (device, shared::CommandManager::launchDfu, "LaunchDfu",
                                    [] (auto&) { launchFirmwareUpdater(); });

    meterServer = std::make_unique<MeterServer> (device, broadcaster);
    preLevels.assign (numPreLevels, 0);
    postLevels.assign (numPostLevels, 0);

    MeterGroupDescription pre;
    pre.name = "Pre PPM";
    pre.count = numPreLevels;
    pre.meterNames = { "L", "R" };
    meterServer->addMeterGroup (pre, [this] { return readLevels (0, preLevels); });

    MeterGroupDescription post;
    post.name = "Post PPM";
    post.count = numPostLevels;
    post.meterNames = { "L", "R", "SUB" };
    meterServer->addMeterGroup (post, [this] { return readLevels (1, postLevels); });

    // The lambda uses meterServer unchecked, so the server must exist before the first tick and
    // outlast the callback.
    synchroniser.setTickCallback ([this] { meterServer->sendMeters(); });

    juce::ValueTree state (treeIds::State);
    roomCorrection = std::make_unique<TavraMiniRoomCorrectionModel> (state, valueModelService, controls, synchroniser);
    // The input model lives under the room-correction node, so roomCorrection has to be built
    // first.
    dspInput = std::make_unique<TavraMiniDspInputControlModel> (roomCorrection->getNode(), valueModelService, controls, &synchroniser);

    juce::ValueTree routers (treeIds::Routers);
    state.appendChild (routers, nullptr);
    dspRouter = std::make_unique<TavraMiniDspRouterModel> (routers, valueModelService, controls, &synchroniser);
    outputs = std::make_unique<TavraMiniOutputControlModel> (state, valueModelService, controls, &synchroniser);
    profiles = std::make_unique<TavraMiniProfileManager> (controls, state, device.tree, valueModelService, commandManager, &synchroniser);

    device.tree.appendChild (valueModelService.getValueModelsTree(), nullptr);
    createPresets (device, nullptr, {}, {});
    // Attached only once its subtree is built, so listeners on the device tree receive a filled
    // State node.
    device.tree.appendChild (state, nullptr);

    // As every model reads its parameters on a change record: all of them, and whether the device answered each.
    readBack = std::make_unique<DeviceReadBack> (state, [this]
    {
        // The failure counter is compared before and after rather than with zero: going from 3 to
        // 4 gives false, while staying at 3 gives true despite the older failures.
        const auto failedBefore = controls.getFailedReads();
        synchroniser.readBackEverything();
        return controls.getFailedReads() == failedBefore;
    });

    synchroniser.startTimer (MaronelDeviceSynchroniser::intervalMs);
}

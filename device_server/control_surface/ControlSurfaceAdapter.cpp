/*
 * Connects the device watcher to the node manager: an arriving device has its value models loaded
 * into the shared service and is then built as a node, and a leaving one has its node removed.
 */
#include "device_server/control_surface/ControlSurfaceAdapter.h"

#include "TavraBuildSettings.h"

ControlSurfaceAdapter::ControlSurfaceAdapter (shared::CommandManager* commands, const juce::ValueTree& serverTree,
                                              const DeviceWatcherFactory& makeWatcher)
    : commandManager (commands),
      nodeManager (commands)
{
    // Made before the watcher, because deviceAdded uses the service and the watcher may report
    // devices as soon as it exists.
    service = std::make_shared<shared::ValueModelService>();
    watcher = makeWatcher (serverTree, { mainProductFilterId() },
                           [this] (const juce::ValueTree& device) { deviceAdded (device); },
                           [this] (const juce::ValueTree& device) { nodeManager.removeDeviceNode (device); });
}

int ControlSurfaceAdapter::mainProductFilterId()
{
    // The vendor id fills the upper 16 bits: vendor 0x1234 and product 0x0005 would give
    // 0x12340005. The cast to unsigned keeps the shift out of the sign bit's way, and the product
    // id must fit in 16 bits.
    return (int) (((juce::uint32) tavra::build::makerVendorId << 16) | (juce::uint32) SurfaceNodeManager::mainProductId);
}

void ControlSurfaceAdapter::deviceAdded (const juce::ValueTree& device)
{
    // The same device can be reported again, so old models are cleared to keep them from piling
    // up. A device without "VMs" leaves the service empty.
    service->clear();

    for (const auto& vm : device.getChildWithName ("VMs"))
        service->addValueModel (vm);

    nodeManager.buildDeviceNode (device, service);
}

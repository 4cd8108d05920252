#pragma once

#include "device_server/control_surface/SurfaceNodeManager.h"

#include <functional>

/** The device server's link to EuCon surfaces: it watches the published devices and offers every
    connected unit of the main product to the surfaces as a node bound to its device tree. Without the
    EuCon library it stays inert.

    The device watcher comes from the caller (the device server's filter over its published tree): it
    reports devices of the wanted ids as they appear (again on every change of the tree's children) and
    every device that leaves.
*/
class ControlSurfaceAdapter
{
public:
    using DeviceCallback = std::function<void (const juce::ValueTree& device)>;
    using DeviceWatcherFactory = std::function<std::shared_ptr<void> (const juce::ValueTree& tree, std::vector<int> ids,
                                                                      DeviceCallback added, DeviceCallback removed)>;

    ControlSurfaceAdapter (shared::CommandManager* commandManager, const juce::ValueTree& serverTree, const DeviceWatcherFactory& makeWatcher);

    /** Fills the value models from the device's "VMs" afresh and offers the device. */
    void deviceAdded (const juce::ValueTree& device);

    const SurfaceNodeManager& getNodeManager() const noexcept   { return nodeManager; }

    /** The id the watcher is asked for: the maker's vendor id above the main product's id. */
    static int mainProductFilterId();

private:
    shared::CommandManager* commandManager;
    SurfaceNodeManager nodeManager;
    std::shared_ptr<void> watcher;
    std::shared_ptr<shared::ValueModelService> service;

    JUCE_DECLARE_NON_COPYABLE (ControlSurfaceAdapter)
};

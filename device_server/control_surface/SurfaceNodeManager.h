#pragma once

#include "device_server/control_surface/ExChannel.h"
#include "device_server/control_surface/ExNode.h"

#include <map>
#include <set>

namespace shared
{
    class CommandManager;
}

/** Initialises the EuCon library's manager and keeps one surface node per product id: the main product's
    node carries the monitor and key-command processors and a strip per mixer input and per cue mix. When
    the manager cannot be initialised (no library), nothing is ever built or removed.
*/
class SurfaceNodeManager
{
public:
    explicit SurfaceNodeManager (shared::CommandManager* commandManager);
    ~SurfaceNodeManager();

    /** Builds the device's node once; a device already offered, or another unit of a product that has a
        node, changes nothing.
    */
    void buildDeviceNode (const juce::ValueTree& device, std::shared_ptr<shared::ValueModelService> service);

    /** Takes down the node of the device that went, when it was built for that device. */
    void removeDeviceNode (const juce::ValueTree& device);

    static std::vector<std::unique_ptr<ExProcessor>> createProcessors (int pid, const juce::ValueTree& device,
                                                                       std::shared_ptr<shared::ValueModelService> service,
                                                                       shared::CommandManager* commandManager);
    static std::vector<std::unique_ptr<ExChannel>> createInputChannels (int pid, const juce::ValueTree& device,
                                                                       std::shared_ptr<shared::ValueModelService> service);

    /** The surface layout file of a device name: "<folder above the program's folder>/resources/<name>.xml", the
        name made a legal file name first (a name from the device never leaves the folder). */
    static juce::File findLayoutFile (const juce::String& deviceName);

    bool hasFailedToInitialise() const noexcept   { return initFailed; }
    bool hasNode (int pid) const                  { return nodes.count (pid) != 0; }

    static constexpr int mainProductId = 0x000e;

private:
    struct DeviceNodeEntry
    {
        ~DeviceNodeEntry();

        juce::ValueTree device;
        std::unique_ptr<ExNode> node;
        std::vector<std::unique_ptr<ExProcessor>> processors;
        std::vector<std::unique_ptr<ExChannel>> channels;
    };

    bool initFailed = false;
    shared::CommandManager* commandManager;
    std::map<int, std::unique_ptr<DeviceNodeEntry>> nodes;
    std::set<juce::String> unitsNotOffered;
};

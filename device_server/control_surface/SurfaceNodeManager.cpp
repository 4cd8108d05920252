/*
 * Offers devices to control surfaces as EuCon nodes, at most one per product id. The constructor
 * initialises the library's manager and the destructor destroys it; between the two,
 * buildDeviceNode fills a frozen node with processors and strips, stores it in the map and
 * registers it, and removeDeviceNode takes it down again. Only the main product id yields
 * processors or strips, so no node is kept for other ids.
 */
#include "device_server/control_surface/SurfaceNodeManager.h"

#include "device_server/control_surface/ExBasicChannel.h"
#include "device_server/control_surface/ExInputChannel.h"
#include "device_server/control_surface/TavraProcessorCommand.h"
#include "shared/model/tree/TreeQuery.h"

// Tears the entry down in a fixed order: events off for strips and processors, then the strips,
// the processors and last the node they were registered with.
SurfaceNodeManager::DeviceNodeEntry::~DeviceNodeEntry()
{
    // No event may reach a strip or processor while the others go.
    for (auto& channel : channels)
        channel->setReceivingSurfaceEvents (false);

    for (auto& processor : processors)
        processor->setReceivingSurfaceEvents (false);

    channels.clear();
    processors.clear();
    node.reset();
}

SurfaceNodeManager::SurfaceNodeManager (shared::CommandManager* commands)
    : commandManager (commands)
{
    // Anything but 0 is a failure; building, removing and the destructor then return before they
    // touch the library.
    initFailed = eucon().EuConManagerInitializeV21 (2, 32, 0) != 0;
}

SurfaceNodeManager::~SurfaceNodeManager()
{
    if (initFailed)
        return;

    // Nodes are unregistered while their processors still exist; the entries go next and the
    // manager last, after the objects that hold its handles.
    for (auto& [pid, entry] : nodes)
    {
        entry->node->freeze();
        eucon().EuConUnregisterNode (entry->node->getHandle());
    }

    nodes.clear();
    eucon().EuConManagerDestroy();
}

void SurfaceNodeManager::buildDeviceNode (const juce::ValueTree& device, std::shared_ptr<shared::ValueModelService> service)
{
    if (initFailed)
        return;

    // A missing name gives the default text, but a name that is not a string gives an empty one.
    const auto nameProperty = device.getProperty ("name", "UNKNOWN-DEVICE");
    const auto name = nameProperty.isString() ? nameProperty.toString() : juce::String();
    const auto pid = (int) device.getProperty ("pid");

    if (const auto existing = nodes.find (pid); existing != nodes.end())
    {
        const auto uid = device.getProperty ("uid").toString();

        // insert reports success only for a uid not seen before, so repeated builds for the same
        // extra unit log a single line.
        if (existing->second->device != device && unitsNotOffered.insert (uid).second)
            juce::Logger::writeToLog ("EuCon: another " + name + " (" + uid + ") is not offered to surfaces: one node per product");

        return;
    }

    auto entry = std::make_unique<DeviceNodeEntry>();
    entry->device = device;
    entry->node = std::make_unique<ExNode>();
    auto& node = *entry->node;
    node.freeze();
    node.setNames (juce::String (pid) + "_MDM_EUCON", name + " - MDM");

    entry->processors = createProcessors (pid, device, service, commandManager);
    entry->channels = createInputChannels (pid, device, service);

    // With nothing to offer, the entry is dropped here without entering the map, and hasNode stays
    // false for this pid.
    if (entry->processors.empty() && entry->channels.empty())
    {
        node.thaw();
        return;
    }

    for (auto& processor : entry->processors)
        node.registerProcessor (*processor);

    for (auto& channel : entry->channels)
        node.registerProcessor (*channel);

    // The handle is read before the move empties entry. The node itself stays where it is on the
    // heap, now owned through the map, so the reference is still good for the thaw below.
    const auto handle = node.getHandle();
    nodes[pid] = std::move (entry);

    if (const auto layout = findLayoutFile (name); layout.exists())
        eucon().EuNodeSetAppsetForSurface (handle, "Artist", "", layout.getFullPathName().toRawUTF8());

    node.thaw();
    eucon().EuConRegisterNode (handle, "TAVRA Control");
}

void SurfaceNodeManager::removeDeviceNode (const juce::ValueTree& device)
{
    if (initFailed || ! device.hasProperty ("pid"))
        return;

    const auto found = nodes.find ((int) device.getProperty ("pid"));

    // Only the unit the node stands for takes it down; a second unit of the product never had one.
    if (found == nodes.end() || found->second->device != device)
        return;

    // The entry is erased last, because node refers to an object inside it.
    auto& node = *found->second->node;
    node.freeze();
    node.unregisterAllProcessors();
    eucon().EuConUnregisterNode (node.getHandle());
    nodes.erase (found);
}

std::vector<std::unique_ptr<ExProcessor>> SurfaceNodeManager::createProcessors (int pid, const juce::ValueTree& device,
                                                                               std::shared_ptr<shared::ValueModelService> service,
                                                                               shared::CommandManager* commands)
{
    std::vector<std::unique_ptr<ExProcessor>> processors;

    if (pid != mainProductId)
        return processors;

    const auto state = device.getChildWithName ("State");
    auto monitor = std::make_unique<TavraProcessorMonitor> (state.getChildWithName ("Outputs"), state.getChildWithName ("Routers"), state, service);
    // The raw pointer is taken before the monitor moves into the vector; moving a unique_ptr
    // leaves the object in place, so the pointer stays good.
    auto command = std::make_unique<TavraProcessorCommand> (device, state, service, commands, monitor.get());
    processors.push_back (std::move (monitor));
    processors.push_back (std::move (command));
    return processors;
}

std::vector<std::unique_ptr<ExChannel>> SurfaceNodeManager::createInputChannels (int pid, const juce::ValueTree& device,
                                                                                 std::shared_ptr<shared::ValueModelService> service)
{
    std::vector<std::unique_ptr<ExChannel>> channels;

    if (pid != mainProductId)
        return channels;

    const auto state = device.getChildWithName ("State");
    const auto mixer = state.getChildWithName ("Mixer");
    const auto inputs = state.getChildWithName ("Inputs");
    // If this stays invalid it has no children, and the loop over the pairs adds no strips.
    juce::ValueTree mainMix;
    shared::tree::findDescendantWithProperty (mixer, "Mix", "index", 0, mainMix);
    // Runs on from the inputs to the cue mixes: after 8 input strips the first cue mix is given 8.
    int count = 0;

    for (const auto& pair : mainMix)
    {
        if (! pair.hasType ("Pair"))
            continue;

        for (const auto& channel : pair)
        {
            if (! channel.hasType ("Channel"))
                continue;

            // The mixer channel and its input are matched by index, not by their order in the
            // tree.
            const auto input = inputs.getChildWithProperty ("index", channel.getProperty ("index"));
            channels.push_back (std::make_unique<ExInputChannel> (channel, input, pair, mixer, service, (int) pair.getProperty ("groupIndex")));
            ++count;
        }
    }

    for (const auto& mix : mixer)
    {
        // A mix without an index reads as 0 and is left out along with the main mix.
        if (! mix.hasType ("Mix") || (int) mix.getProperty ("index") == 0)
            continue;

        const auto index = (int) mix.getProperty ("index");
        // Mixes 1 and 2 have a colour of their own; the others share the third.
        const juce::uint32 colour = index == 1 ? 0xff0c9a8f : index == 2 ? 0xff6a48b9 : 0xfff2f2f2;
        channels.push_back (std::make_unique<ExBasicChannel> (mix, service, "Stereo", 6, "Mix", colour, count, juce::String()));
        ++count;
    }

    return channels;
}

juce::File SurfaceNodeManager::findLayoutFile (const juce::String& deviceName)
{
    // For a program at /app/bin/server and a device named Unit this is /app/resources/Unit.xml.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
               .getParentDirectory().getParentDirectory()
               .getChildFile ("resources").getChildFile (juce::File::createLegalFileName (deviceName + ".xml"));
}

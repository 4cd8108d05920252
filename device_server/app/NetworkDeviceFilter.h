#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** Watches a tree that holds "Device" nodes (the server's "Devices" tree, or a client's tree of
    server mirrors) and reports the devices of wanted products that have a "State", and the removal
    of devices.

    An id holds the USB vendor id in its high 16 bits and the product id in its low 16 bits; only the
    product id (as a signed 16-bit number) is compared with a device's "pid".

    - added hears every matching device with a "State" child each time a child is added anywhere
      below the watched tree (the whole tree is scanned again), so a known device is reported again.
      Creating the filter reports nothing.
    - removed hears every device with a "pid" that leaves the tree, whatever its product: removed
      itself or inside a removed subtree (e.g. a server's whole node).

    Property changes are not watched. Message thread only.

    (The control program's shared::NetworkDeviceFilter is a different class.)
*/
class NetworkDeviceFilter : private juce::ValueTree::Listener
{
public:
    using Callback = std::function<void (const juce::ValueTree& device)>;

    NetworkDeviceFilter (const juce::ValueTree& treeToWatch, std::vector<int> ids, Callback added, Callback removed);
    ~NetworkDeviceFilter() override;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    void scan (const juce::ValueTree& node);
    void check (const juce::ValueTree& device);
    void reportRemoved (const juce::ValueTree& node);

    juce::ValueTree watched;
    std::vector<int> wantedIds;
    Callback onAdded, onRemoved;

    JUCE_DECLARE_NON_COPYABLE (NetworkDeviceFilter)
};

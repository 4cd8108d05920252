#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace shared
{
    /** Watches a tree of server mirrors (NetworkDeviceClient::getConnectedNodesTree) and reports the
        "Device" nodes whose product id is one of a list, and the loss of the device it reported.

        An id holds the USB vendor id in its high 16 bits and the product id in its low 16 bits; only
        the product id is compared with a device's "pid".

        onDevice hears:
        - every matching device, each time a child is added anywhere below the watched tree (the tree
          is scanned again from the top, so a device already reported is reported again);
        - an invalid tree when the reported device leaves the watched tree: removed itself, or inside
          a removed subtree (e.g. its server's connection was lost). The tree is then scanned again,
          so a remaining matching device is reported next.

        Changes of properties are not watched. Message thread only.
    */
    class NetworkDeviceFilter : private juce::ValueTree::Listener
    {
    public:
        using DeviceCallback = std::function<void (juce::ValueTree& device)>;

        /** Registers on the tree and scans it at once: onDevice may run inside the constructor. */
        NetworkDeviceFilter (const juce::ValueTree& treeToWatch, std::vector<juce::uint32> ids, DeviceCallback onDevice);
        ~NetworkDeviceFilter() override;

        /** The device last reported, or an invalid tree. */
        const juce::ValueTree& getCurrentDevice() const noexcept    { return current; }

    private:
        void scan (const juce::ValueTree& tree);
        void report (juce::ValueTree device);
        void reportLostDeviceIfGone();

        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
        void valueTreeRedirected (juce::ValueTree& tree) override;

        juce::ValueTree current;
        juce::ValueTree watched;
        std::vector<juce::uint32> ids;
        DeviceCallback onDevice;

        JUCE_DECLARE_NON_COPYABLE (NetworkDeviceFilter)
    };
}

/*
 * Searches a watched tree for devices with wanted product ids and hands each match to a callback,
 * keeping the last one as current. An added child leads to a scan from the top. A removed one
 * first reports the loss if current has left the tree, and may then lead to a scan.
 */
#include "shared/model/devices/NetworkDeviceFilter.h"

#include "shared/model/tree/TreeIds.h"

namespace shared
{
    NetworkDeviceFilter::NetworkDeviceFilter (const juce::ValueTree& treeToWatch, std::vector<juce::uint32> productIds, DeviceCallback callback)
        : watched (treeToWatch), ids (std::move (productIds)), onDevice (std::move (callback))
    {
        jassert (onDevice != nullptr);
        watched.addListener (this);
        scan (watched);
    }

    NetworkDeviceFilter::~NetworkDeviceFilter()
    {
        watched.removeListener (this);
    }

    void NetworkDeviceFilter::report (juce::ValueTree device)
    {
        current = device;

        if (onDevice != nullptr)
            onDevice (device);
    }

    void NetworkDeviceFilter::scan (const juce::ValueTree& tree)
    {
        if (tree.hasType (treeIds::Device))
        {
            const auto& pid = tree[treeIds::pid];

            // A missing pid would convert to 0 and match an id whose low half is 0.
            if (pid.isVoid())
                return;

            // The low half is sign-extended to match a pid held as a signed 16-bit number: 0x8001
            // compares as -32767, while 0x000E stays 14.
            for (const auto id : ids)
                if ((int) (juce::int16) (id & 0xffff) == (int) pid)
                    report (tree);

            return; // no devices inside a device
        }

        for (int i = 0; i < tree.getNumChildren(); ++i)
            scan (tree.getChild (i));
    }

    void NetworkDeviceFilter::reportLostDeviceIfGone()
    {
        if (current.isValid() && current != watched && ! current.isAChildOf (watched))
            report ({});
    }

    void NetworkDeviceFilter::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
    {
        scan (watched);
    }

    void NetworkDeviceFilter::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
    {
        // Worked out before the next call, which may reset current.
        const bool wasCurrent = current.isValid() && (child == current || current.isAChildOf (child));
        reportLostDeviceIfGone();

        // Another device leaving changes nothing; a removed subtree may have held what was reported.
        if (wasCurrent || ! child.hasType (treeIds::Device))
            scan (watched);
    }

    void NetworkDeviceFilter::valueTreeRedirected (juce::ValueTree&)
    {
        report ({});
        scan (watched);
    }
}

// Feeds arbitrary bytes to the change-record applier and to the bounded tree reader.
// Beyond not crashing and not allocating more than the input justifies (the fuzzer's memory limits),
// it checks that a block applied in property-only mode never changes the tree's structure.

#include "shared/network/sync/BoundedValueTreeReader.h"
#include "shared/network/messages/MaronelNetworkException.h"
#include "shared/network/sync/ValueTreeChangeApplier.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    juce::ValueTree makeTree()
    {
        juce::ValueTree root ("Node");
        root.setProperty ("version", "1.3.5", nullptr);
        juce::ValueTree devices ("Devices");
        juce::ValueTree device ("Device");

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree param ("param");
            param.setProperty ("value", i, nullptr);
            device.appendChild (param, nullptr);
        }

        devices.appendChild (device, nullptr);
        root.appendChild (devices, nullptr);
        return root;
    }

    bool sameShape (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getType() != b.getType() || a.getNumChildren() != b.getNumChildren())
            return false;

        for (int i = 0; i < a.getNumChildren(); ++i)
            if (! sameShape (a.getChild (i), b.getChild (i)))
                return false;

        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto tree = makeTree();
    shared::applyValueTreeChanges (tree, data, size);

    auto propertyOnly = makeTree();
    shared::applyValueTreeChanges (propertyOnly, data, size, nullptr, shared::ApplyMode::propertyChangesOnly);

    if (! sameShape (propertyOnly, makeTree()))
        std::abort();

    try
    {
        maronel::network::BoundedValueTreeReader reader (data, size);
        reader.readTree();
    }
    catch (const maronel::network::MaronelNetworkException&)
    {
    }

    return 0;
}

/*
 * Keeps a process-wide list of the living readers, so that code holding only a state tree can find
 * the reader for it. Constructor and destructor maintain the list, which holds plain pointers and
 * owns nothing.
 */
#include "device_server/models/common/DeviceReadBack.h"

#include <algorithm>
#include <vector>

namespace
{
    // The readers that exist, one per device interface (message thread only).
    std::vector<DeviceReadBack*>& existingReaders()
    {
        static std::vector<DeviceReadBack*> readers;
        return readers;
    }
}

DeviceReadBack::DeviceReadBack (juce::ValueTree s, Reader r)
    : state (std::move (s)), reader (std::move (r))
{
    existingReaders().push_back (this);
}

DeviceReadBack::~DeviceReadBack()
{
    auto& readers = existingReaders();
    readers.erase (std::remove (readers.begin(), readers.end(), this), readers.end());
}

bool DeviceReadBack::canRead (const juce::ValueTree& state)
{
    const auto& readers = existingReaders();
    // ValueTree equality means the same underlying tree, not equal contents, so a copied tree
    // finds no reader.
    return std::any_of (readers.begin(), readers.end(), [&] (const auto* r) { return r->state == state && r->reader != nullptr; });
}

std::optional<bool> DeviceReadBack::readAgain (const juce::ValueTree& state)
{
    for (auto* r : existingReaders())
        if (r->state == state && r->reader != nullptr)
            return r->reader();

    return std::nullopt;
}

#include "shared/model/devices/UnansweredWrites.h"

#include <algorithm>

namespace shared
{
    void UnansweredWrites::noteWritten (const juce::var& written)
    {
        // The same value again changes nothing in the tree, and nothing answers it.
        if (writes.empty() || writes.back() != written)
            writes.push_back (written);
    }

    bool UnansweredWrites::isOvertaken (const juce::var& reported)
    {
        if (writes.empty())
            return false;

        const auto overtaken = reported != writes.back() && std::find (writes.begin(), writes.end(), reported) != writes.end();

        if (! overtaken)
            writes.clear();

        return overtaken;
    }
}

#include "device_server/models/common/ProfileCommandArguments.h"

#include <cmath>
#include <limits>

namespace
{
    const juce::var* firstElement (const juce::var& payload)
    {
        const auto* array = payload.getArray();
        return array != nullptr && ! array->isEmpty() ? &array->getReference (0) : nullptr;
    }
}

bool ProfileCommandArguments::isArray (const juce::var& payload)
{
    return payload.isArray();
}

std::optional<juce::String> ProfileCommandArguments::getName (const juce::var& payload)
{
    if (const auto* first = firstElement (payload))
        return first->toString();

    return std::nullopt;
}

std::optional<int> ProfileCommandArguments::getSlot (const juce::var& payload)
{
    const auto* first = firstElement (payload);

    if (first == nullptr || first->isArray() || first->isObject() || first->isVoid())
        return std::nullopt;

    // Out-of-range numbers are clamped rather than wrapped into another slot.
    const auto number = (double) *first;

    if (! std::isfinite (number))
        return std::nullopt;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), number);
}

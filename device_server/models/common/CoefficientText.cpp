/*
 * Converts coefficient sets between vectors of doubles and one-line JSON array text. Both writing
 * directions share one joiner and differ only in the number formatter passed to it. Reading goes
 * through the bounded JSON reader, then applies the same number-or-zero rule as the var overload,
 * so an element's position is never shifted.
 */
#include "device_server/models/common/CoefficientText.h"

#include "shared/model/json/BoundedJsonReader.h"

#include <charconv>
#include <cmath>

namespace
{
    juce::String shortestRoundTrip (double value)
    {
        if (! std::isfinite (value))
            value = 0.0;

        char buffer[32] {};
        // to_chars writes no terminator, so the length comes from result.ptr; the shortest form of
        // a double fits in 32 characters.
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
        return juce::String (buffer, (size_t) (result.ptr - buffer));
    }

    juce::String withAtMost16Decimals (double value)
    {
        if (! std::isfinite (value))
            value = 0.0;

        auto text = juce::String::formatted ("%.16f", value);

        // Zeros go before the point, so 100.0 ends as "100" and 0.5 as "0.5"; the trimming stops
        // at the point and spares the integer's own zeros.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        // A tiny negative such as -1e-20 rounds to "-0.0000000000000000" and is trimmed to "-0".
        return text == "-0" ? juce::String ("0") : text;
    }

    template <typename Format>
    juce::String join (const std::vector<double>& numbers, Format&& format)
    {
        juce::StringArray parts;

        for (const auto n : numbers)
            parts.add (format (n));

        return "[" + parts.joinIntoString (", ") + "]";
    }

    bool isNumber (const juce::var& v)
    {
        // Booleans count as numbers, so true becomes 1, while a numeric string such as "0.5"
        // becomes 0.
        return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
    }
}

juce::String CoefficientText::fromNumbers (const std::vector<double>& numbers)
{
    return join (numbers, shortestRoundTrip);
}

juce::String CoefficientText::fromNumbers (const juce::var& array)
{
    std::vector<double> numbers;

    if (const auto* elements = array.getArray())
        for (const auto& element : *elements)
            numbers.push_back (isNumber (element) ? (double) element : 0.0);

    return fromNumbers (numbers);
}

juce::String CoefficientText::fromReadBackNumbers (const std::vector<double>& numbers)
{
    return join (numbers, withAtMost16Decimals);
}

std::optional<std::vector<double>> CoefficientText::parse (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    juce::String error;
    const auto parsed = shared::parseBoundedJson (text, error);
    const auto* elements = parsed.getArray();

    // The error text is not used: a result that is no array is the failure signal. "[]" passes and
    // gives an empty vector, not nullopt.
    if (elements == nullptr)
        return std::nullopt;

    std::vector<double> numbers;
    numbers.reserve ((size_t) elements->size());

    for (const auto& element : *elements)
        numbers.push_back (isNumber (element) ? (double) element : 0.0);

    return numbers;
}

#include "device_server/control_surface/SurfaceValueTable.h"

#include "shared/model/values/RangeValueModel.h"

#include <cmath>

namespace
{
    bool isWhole (double step)
    {
        return std::isfinite (step) && (double) (long long) step == step;
    }

    double effectiveStep (const SurfaceValueTable::Layout& layout, uint16_t count)
    {
        const auto span = layout.max - layout.min;
        const auto steps = std::floor (span / layout.step) + 1.0;

        if (layout.step > 0.0 && std::isfinite (layout.step) && steps <= SurfaceValueTable::maxEntries)
            return layout.step;

        return count > 1 ? span / (count - 1) : 0.0;
    }
}

SurfaceValueTable::Layout SurfaceValueTable::fromModel (const shared::ValueModel& model)
{
    const auto range = model.getRange();
    Layout layout;
    layout.min = (double) range.getStart();
    layout.max = (double) range.getEnd();
    layout.step = (double) model.getInterval();
    layout.skew = model.getSkew();
    layout.unit = shared::getDisplayUnit (&model);
    return layout;
}

uint16_t SurfaceValueTable::countEntries (const Layout& layout)
{
    const auto span = layout.max - layout.min;

    if (! (span > 0.0) || ! std::isfinite (span))
        return 1;

    if (! (layout.step > 0.0) || ! std::isfinite (layout.step))
        return maxEntries;

    const auto entries = std::floor (span / layout.step) + 1.0;
    return entries >= maxEntries ? maxEntries : (uint16_t) entries;
}

int SurfaceValueTable::decimalsFor (const Layout& layout)
{
    return isWhole (effectiveStep (layout, countEntries (layout))) ? -1 : 2;
}

void SurfaceValueTable::load (EuHandle primitive, const Layout& layout, bool isKnob)
{
    const auto& library = eucon();
    const auto negative = layout.min < 0.0;
    const auto count = countEntries (layout);
    const auto decimals = decimalsFor (layout);

    if (isKnob)
    {
        library.EuPrimitiveControlFreeze (primitive);
        library.EuPrimitiveControlReset (primitive);
    }

    library.EuPrimitiveControlInitializeV21 (primitive, 1, count);
    const auto precision = decimals >= 0 ? decimals : 1;

    for (int i = 0; i < (int) count; ++i)
    {
        // A table of one entry has no spread: its entry is the minimum.
        auto position = count > 1 ? juce::jlimit (0.0f, 1.0f, (float) i / (float) (count - 1)) : 0.0f;

        if (layout.skew != 1.0 && position > 0.0f)
            position = (float) std::exp (std::log ((double) position) / layout.skew);

        library.EuPrimitiveControlLoadValueAtFloatV21 (primitive, i, (float) ((layout.max - layout.min) * position + layout.min), precision);

        char libraryText[128] = {};
        library.EuPrimitiveControlGetValueAtString (primitive, i, libraryText, (int) sizeof (libraryText), 2);
        auto text = juce::String::fromUTF8 (libraryText);
        auto value = 0.0f;
        library.EuPrimitiveControlGetValueAtFloatV21 (primitive, i, &value);
        juce::String suffix;

        if (decimals == -1)
        {
            value = std::nearbyint (value);
            text = juce::String (value);
        }

        if (value > 1000.0f)
        {
            text = juce::String (value / 1000.0f);
            suffix = "k";
        }

        if (value > 0.0f && negative)
            text = "+" + text;

        text << suffix;

        if (layout.unit.isNotEmpty())
            text << " " << layout.unit;

        library.EuPrimitiveControlLoadValueAtString (primitive, i, text.toRawUTF8());
    }

    if (! isKnob)
        library.EuPrimitiveControlLoadValueAtString (primitive, 0, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")).toRawUTF8());

    if (isKnob)
    {
        library.EuPrimitiveControlRefresh (primitive);
        library.EuPrimitiveControlThaw (primitive);
    }
}

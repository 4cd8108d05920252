/*
 * Builds and shares the tables of values and texts that sliders and knobs show. forLayout hands
 * out one table per layout, whose constructor fixes the number of entries and spreads their
 * values; initialise then sizes a primitive and loadEntries fills a slice of it. Texts are made on
 * an entry's first load and kept. The tables are found through a static map that has no lock,
 * hence the single thread.
 */
#include "device_server/control_surface/SurfaceValueTable.h"

#include "shared/model/values/RangeValueModel.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
    bool isWhole (double step)
    {
        // The trip through an integer drops the fraction: 0.5 comes back as 0 and differs, 2.0
        // comes back equal.
        return std::isfinite (step) && (double) (long long) step == step;
    }

    double effectiveStep (const SurfaceValueTable::Layout& layout, uint16_t count)
    {
        const auto span = layout.max - layout.min;
        const auto steps = std::floor (span / layout.step) + 1.0;

        // A step of 1 over 0 to 100 needs 101 entries and is kept. A step of 0.001 would need
        // about 100001, so the span is divided by 65534 instead, giving roughly 0.0015.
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

    // Written as a negation because a NaN fails every ordered comparison and must land here too.
    if (! (span > 0.0) || ! std::isfinite (span))
        return 1;

    if (! (layout.step > 0.0) || ! std::isfinite (layout.step))
        return maxEntries;

    const auto entries = std::floor (span / layout.step) + 1.0;
    // Limited while still a double, since converting a double too large for uint16_t is undefined.
    return entries >= maxEntries ? maxEntries : (uint16_t) entries;
}

int SurfaceValueTable::decimalsFor (const Layout& layout)
{
    return isWhole (effectiveStep (layout, countEntries (layout))) ? -1 : 2;
}

SurfaceValueTable::SurfaceValueTable (const Layout& l)
    : layout (l),
      decimals (decimalsFor (l)),
      entries (countEntries (l))
{
    const auto count = entries.size();

    for (size_t i = 0; i < count; ++i)
    {
        // A table of one entry has no spread: its entry is the minimum.
        auto position = count > 1 ? juce::jlimit (0.0f, 1.0f, (float) i / (float) (count - 1)) : 0.0f;

        // With a skew of 0.5 the halfway position becomes exp (ln 0.5 / 0.5) = 0.25, so the middle
        // of 0 to 100 shows 25. Position 0 is left alone, as it has no finite logarithm.
        if (layout.skew != 1.0 && position > 0.0f)
            position = (float) std::exp (std::log ((double) position) / layout.skew);

        entries[i].value = (float) ((layout.max - layout.min) * position + layout.min);
    }
}

std::shared_ptr<SurfaceValueTable> SurfaceValueTable::forLayout (const Layout& layout)
{
    // Compared bit for bit: a layout that is not a number still finds its own table.
    using Key = std::tuple<std::array<uint64_t, 4>, juce::String>;
    // Weak pointers, so that the map keeps no table alive by itself.
    static std::map<Key, std::weak_ptr<SurfaceValueTable>> tables;

    auto bits = [] (double d) { uint64_t b; std::memcpy (&b, &d, sizeof (b)); return b; };
    const Key key { { bits (layout.min), bits (layout.max), bits (layout.step), bits (layout.skew) }, layout.unit };

    // Looking up a new key inserts an empty pointer; the sweep below removes it with the expired
    // ones before the new table is stored.
    if (auto table = tables[key].lock())
        return table;

    std::erase_if (tables, [] (const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<SurfaceValueTable> table (new SurfaceValueTable (layout));
    tables[key] = table;
    return table;
}

void SurfaceValueTable::initialise (EuHandle primitive) const
{
    eucon().EuPrimitiveControlInitializeV21 (primitive, 1, (uint16_t) entries.size());
}

void SurfaceValueTable::loadEntries (EuHandle primitive, int first, int end)
{
    const auto& library = eucon();
    const auto precision = decimals >= 0 ? decimals : 1;
    // Both ends are held to the table, so a slice reaching past it loads only the entries that
    // exist.
    end = std::min (end, getCount());

    for (auto i = std::max (first, 0); i < end; ++i)
    {
        auto& entry = entries[(size_t) i];
        // The value goes in before the text, because textFromLibrary reads this same entry back
        // from the primitive.
        library.EuPrimitiveControlLoadValueAtFloatV21 (primitive, i, entry.value, precision);

        // The library's own text and stored value of an entry, read back only to make the entry's text,
        // depend on nothing but its value and precision, alike in every primitive of the layout: they
        // are asked of the first primitive the entry goes into.
        if (! entry.known)
        {
            entry.text = textFromLibrary (primitive, i);
            entry.known = true;
        }

        library.EuPrimitiveControlLoadValueAtString (primitive, i, entry.text.toRawUTF8());
    }
}

juce::String SurfaceValueTable::textFromLibrary (EuHandle primitive, int index) const
{
    const auto& library = eucon();
    char libraryText[128] = {};
    library.EuPrimitiveControlGetValueAtString (primitive, index, libraryText, (int) sizeof (libraryText), 2);
    auto text = juce::String::fromUTF8 (libraryText);
    auto value = 0.0f;
    library.EuPrimitiveControlGetValueAtFloatV21 (primitive, index, &value);
    juce::String suffix;

    if (decimals == -1)
    {
        value = std::nearbyint (value);
        text = juce::String (value);
    }

    // On a whole-step range from -2000 with the unit Hz, 1500 becomes "1.5", then "+1.5" and
    // finally "+1.5k Hz". Exactly 1000 is not shortened.
    if (value > 1000.0f)
    {
        text = juce::String (value / 1000.0f);
        suffix = "k";
    }

    if (value > 0.0f && layout.min < 0.0)
        text = "+" + text;

    text << suffix;

    if (layout.unit.isNotEmpty())
        text << " " << layout.unit;

    return text;
}

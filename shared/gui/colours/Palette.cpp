/*
 * Derives colour schemes from one another as lists of id and ARGB, looks ids up in them and sets
 * them on a look-and-feel. Merging works on a copy, so the base palette stays unchanged. Nothing
 * here rejects an id listed twice: lookup and replacement take its first entry, while applying
 * lets the last one win.
 */
#include "shared/gui/colours/Palette.h"

#include <algorithm>

namespace shared::ui
{
    namespace
    {
        Palette::iterator findEntry (Palette& palette, int colourId)
        {
            return std::find_if (palette.begin(), palette.end(), [colourId] (const PaletteEntry& e) { return e.colourId == colourId; });
        }
    }

    Palette withOverrides (const Palette& base, const Palette& overrides, const std::vector<int>& unset)
    {
        auto result = base;

        for (const auto& entry : overrides)
        {
            if (auto it = findEntry (result, entry.colourId); it != result.end())
                it->argb = entry.argb;
            else
                result.push_back (entry);
        }

        // Removal follows the merge, so an id in both overrides and unset ends up absent.
        result.erase (std::remove_if (result.begin(), result.end(), [&unset] (const PaletteEntry& e)
                                      {
                                          return std::find (unset.begin(), unset.end(), e.colourId) != unset.end();
                                      }),
                      result.end());
        return result;
    }

    std::optional<juce::Colour> findPaletteColour (const Palette& palette, int colourId)
    {
        for (const auto& entry : palette)
            if (entry.colourId == colourId)
                return juce::Colour (entry.argb);

        return std::nullopt;
    }

    void applyPalette (juce::LookAndFeel& lookAndFeel, const Palette& palette)
    {
        // Ids the palette lacks keep whatever colour the look-and-feel already had.
        for (const auto& entry : palette)
            lookAndFeel.setColour (entry.colourId, juce::Colour (entry.argb));
    }
}

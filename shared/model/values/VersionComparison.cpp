/*
 * Compares dotted versions by splitting both texts into parts, turning each pair of parts into
 * integers and letting the first difference decide. When there is none, the number of parts does.
 */
#include "shared/model/values/VersionComparison.h"

#include <limits>
#include <vector>

namespace shared
{
    namespace
    {
        // Empty parts are kept: "1..2" gives "1", "" and "2", and "1." gives "1" and "".
        std::vector<juce::String> splitAtDots (const juce::String& text)
        {
            std::vector<juce::String> parts;

            // Empty text gives no parts rather than one empty part, so an empty requirement is met
            // by any version.
            if (text.isEmpty())
                return parts;

            for (int start = 0;;)
            {
                const auto dot = text.indexOfChar (start, '.');
                parts.push_back (text.substring (start, dot < 0 ? text.length() : dot));

                if (dot < 0)
                    return parts;

                start = dot + 1;
            }
        }

        /** Leading blanks, an optional sign, then digits up to the first other character; saturates
            rather than overflowing on absurdly long numbers.
        */
        juce::int64 valueOfPart (const juce::String& part)
        {
            auto p = part.getCharPointer();

            while (p.isWhitespace())
                ++p;

            bool negative = false;

            if (*p == '-' || *p == '+')
                negative = (p.getAndAdvance() == '-');

            // Below this limit another digit still fits, since value * 10 + 9 stays under the
            // int64 maximum. From the limit on, further digits are skipped.
            constexpr auto limit = std::numeric_limits<juce::int64>::max() / 10 - 10;
            juce::int64 value = 0;

            for (; p.isDigit(); ++p)
                if (value < limit)
                    value = value * 10 + (*p - '0');

            return negative ? -value : value;
        }
    }

    bool isVersionAtLeast (const juce::String& version, const juce::String& required)
    {
        const auto have = splitAtDots (version);
        const auto need = splitAtDots (required);

        for (size_t i = 0;; ++i)
        {
            // Tested before the version's own length, so equal versions pass and "1.3.1" satisfies
            // "1.3".
            if (i >= need.size())
                return true;

            if (i >= have.size())
                return false;

            const auto a = valueOfPart (have[i]);
            const auto b = valueOfPart (need[i]);

            // Later parts no longer matter: "2.0" against "1.9" is settled by 2 > 1.
            if (a != b)
                return a > b;
        }
    }
}

/*
 * Checks whether one dotted version is at least another, with a table that covers missing, empty,
 * non-numeric and very large parts.
 */
#include "shared/model/values/VersionComparison.h"

#include <gtest/gtest.h>

TEST (VersionComparison, ComparesDottedVersionsPartByPartAsNumbers)
{
    struct Case { const char* version; const char* required; bool atLeast; };
    // In "1.10" against "1.9" the part 10 beats 9, where text order would say the opposite. The
    // last row needs a part too long for an int to count as at least 1 still.
    const Case cases[] = {
        { "1.3.5", "1.3.5", true },
        { "1.3.4", "1.3.5", false },
        { "1.3.6", "1.3.5", true },
        { "2.0", "1.9.9", true },
        { "1.10", "1.9", true },
        { "1.3", "1.3.0", false },   // the version runs out of parts first
        { "1.3.0", "1.3", true },
        { "", "", true },
        { "", "1", false },
        { "1", "", true },
        { "1.2a", "1.2", true },     // "2a" counts as 2
        { "x", "0", true },          // no digits: 0
        { "1..3", "1.0.3", true },   // an empty part is 0
        { "1.3.", "1.3.1", false },
        { " 1.-2", "1.0", false },
        { "99999999999999999999999.1", "1.0", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (shared::isVersionAtLeast (c.version, c.required), c.atLeast)
            << '"' << c.version << "\" against \"" << c.required << '"';
}

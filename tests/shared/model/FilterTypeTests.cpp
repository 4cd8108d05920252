/*
 * Checks the table of filter names, where a type's number is its index, so the order of the names
 * matters as much as their text.
 */
#include "shared/model/filters/FilterType.h"

#include <gtest/gtest.h>

TEST (FilterType, NamesTheFifteenBandTypesInTheDevicesOrder)
{
    const auto names = shared::getFilterTypeNames();

    ASSERT_EQ (names.size(), shared::numFilterTypes);
    EXPECT_EQ (names[0], "LP - 1st Order");
    EXPECT_EQ (names[5], "LS - 2nd Order");
    EXPECT_EQ (names[8], "Parametric");
    EXPECT_EQ (names[10], "Band Reject - 2nd Order");
    EXPECT_EQ (names[13], "All Pass - 2nd Order");
    EXPECT_EQ (names[14], "Mute");

    for (int type = 0; type < shared::numFilterTypes; ++type)
        EXPECT_EQ (shared::getFilterTypeName (type), names[type]);

    EXPECT_EQ (shared::getFilterTypeName (static_cast<int> (shared::FilterType::bypass)), "Bypass");
    // One below the first type and one above the last: both must give an empty string and not read
    // outside the table.
    EXPECT_TRUE (shared::getFilterTypeName (-1).isEmpty());
    EXPECT_TRUE (shared::getFilterTypeName (15).isEmpty());
}

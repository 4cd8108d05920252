#pragma once

#include "shared/model/values/RangeValueModel.h"

/** A range model's display unit as the program shows it. The device's tree writes milliseconds "mS"
    (its vocabulary, kept there); a user reads the SI "ms".
*/
inline juce::String shownUnitOf (const shared::ValueModel* model)
{
    const auto unit = shared::getDisplayUnit (model);
    return unit == "mS" ? juce::String ("ms") : unit;
}

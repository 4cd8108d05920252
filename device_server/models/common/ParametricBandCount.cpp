#include "device_server/models/common/ParametricBandCount.h"

#include <algorithm>

int ParametricBandCount::count (const std::vector<RoomCorrectionFilterState*>& bands)
{
    return (int) std::count_if (bands.begin(), bands.end(),
                                [] (const auto* band) { return band->T.value == parametric; });
}

void ParametricBandCount::apply (const std::vector<RoomCorrectionFilterState*>& freeBands, int wanted)
{
    using shared::ParameterModelBase;

    const auto target = std::min (wanted, (int) freeBands.size());
    auto current = count (freeBands);

    for (auto* band : freeBands)
    {
        if (current < target && band->T.value == bypass)
        {
            band->F.setValue (1000, ParameterModelBase::notifyIfChanged);
            band->G.setValue (0.0f, ParameterModelBase::notifyIfChanged);
            band->T.setValue (parametric, ParameterModelBase::notifyIfChanged);
            ++current;
        }
        else if (current > target && band->T.value == parametric)
        {
            band->T.setValue (bypass, ParameterModelBase::notifyIfChanged);
            --current;
        }
    }
}

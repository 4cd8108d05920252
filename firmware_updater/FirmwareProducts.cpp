#include "firmware_updater/FirmwareProducts.h"

juce::String FirmwareProducts::getDisplayName (std::uint16_t productId)
{
    for (const auto& entry : kModelDisplayNames)
        if (entry.productId == productId)
            return entry.name;

    return {};
}

bool FirmwareProducts::matchesImage (std::uint16_t imageVendorId, std::uint16_t imageProductId,
                                     std::uint16_t deviceVendorId, std::uint16_t deviceProductId)
{
    if (deviceVendorId != imageVendorId)
        return false;

    if (deviceProductId == imageProductId)
        return true;

    for (const auto& entry : kDfuModeProductIds)
        if (entry.productId == imageProductId && entry.dfuProductId == deviceProductId)
            return true;

    return false;
}

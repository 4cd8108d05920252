#include "firmware_updater/FirmwareProducts.h"

namespace
{
    template <size_t size>
    juce::String lookUp (const FirmwareProducts::DisplayName (&table)[size], std::uint16_t productId)
    {
        for (const auto& entry : table)
            if (entry.productId == productId)
                return entry.name;

        return {};
    }
}

juce::String FirmwareProducts::getDisplayName (std::uint16_t productId)
{
    return lookUp (kModelDisplayNames, productId);
}

juce::String FirmwareProducts::getServerName (std::uint16_t productId)
{
    return lookUp (kModelServerNames, productId);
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

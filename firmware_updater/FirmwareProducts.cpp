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

bool FirmwareProducts::hasImageIds (std::uint16_t imageVendorId, std::uint16_t imageProductId,
                                    std::uint16_t deviceVendorId, std::uint16_t deviceProductId)
{
    return deviceVendorId == imageVendorId && deviceProductId == imageProductId;
}

bool FirmwareProducts::matchesImage (std::uint16_t imageVendorId, std::uint16_t imageProductId, const juce::String& imageModel,
                                     std::uint16_t deviceVendorId, std::uint16_t deviceProductId, const juce::String& deviceProduct)
{
    return deviceVendorId == imageVendorId && (deviceProductId == imageProductId || namesModel (deviceProduct, imageModel));
}

bool FirmwareProducts::namesModel (const juce::String& text, const juce::String& model)
{
    if (model.isEmpty() || ! text.contains (model))
        return false;

    // "TAVRA" is in "TAVRA Mini": a longer model name in the text names another model.
    for (const auto& entry : kModelDisplayNames)
        if (const juce::String other (entry.name); other.length() > model.length() && text.contains (other))
            return false;

    return true;
}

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

std::uint16_t FirmwareProducts::getModelOf (std::uint16_t productId)
{
    for (const auto& entry : kModelDisplayNames)
        if (entry.productId == productId)
            return productId;

    for (const auto& entry : kModelDfuModeIds)
        if (entry.dfuModeId == productId)
            return entry.applicationId;

    return 0;
}

bool FirmwareProducts::matchesImage (std::uint16_t imageVendorId, std::uint16_t imageProductId, const juce::String& imageModel,
                                     std::uint16_t deviceVendorId, std::uint16_t deviceProductId, const juce::String& deviceProduct)
{
    if (deviceVendorId != imageVendorId)
        return false;

    if (deviceProductId == imageProductId)
        return true;

    const auto imageModelId = getModelOf (imageProductId);

    // A known id says which model the unit is, whatever its product string claims.
    if (const auto unitModelId = getModelOf (deviceProductId); unitModelId != 0)
        return unitModelId == imageModelId;

    // A boot loader we do not know: only its product string can say which model it is. A file whose name
    // is another model's than its id's names no model at all.
    if (! namesModel (deviceProduct, imageModel))
        return false;

    return imageModelId == 0 || namesModel (imageModel, getDisplayName (imageModelId));
}

juce::String FirmwareProducts::foldName (const juce::String& name)
{
    juce::String folded;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; juce::CharacterFunctions::isLetterOrDigit (c))
            folded += juce::CharacterFunctions::toLowerCase (c);

    return folded;
}

bool FirmwareProducts::namesModel (const juce::String& text, const juce::String& model)
{
    const auto foldedText = foldName (text), foldedModel = foldName (model);

    if (foldedModel.isEmpty() || ! foldedText.contains (foldedModel))
        return false;

    // "TAVRA" is in "TAVRA Mini", "Lumo" in "Lumo 6": a longer model name in the text names another model.
    for (const auto& entry : kModelDisplayNames)
        if (const auto other = foldName (entry.name); other.length() > foldedModel.length() && foldedText.contains (other))
            return false;

    return true;
}

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What the updater knows of the maker's products by USB product id. The tables are data: add a product
    there, not here.
*/
struct FirmwareProducts
{
    struct DisplayName
    {
        std::uint16_t productId;
        const char* name;
    };

    /** The model's display name for a product id; empty for an unknown id. */
    static juce::String getDisplayName (std::uint16_t productId);

    /** The product's name in the update service's products list; empty for an unknown id. */
    static juce::String getServerName (std::uint16_t productId);

    /** The same vendor and the image's product id: how a device in its application is known. */
    static bool hasImageIds (std::uint16_t imageVendorId, std::uint16_t imageProductId,
                             std::uint16_t deviceVendorId, std::uint16_t deviceProductId);

    /** Whether a device is a target of an image: the same vendor, and the image's product id or a product
        string that names the image's model (a device in DFU mode may carry another product id). */
    static bool matchesImage (std::uint16_t imageVendorId, std::uint16_t imageProductId, const juce::String& imageModel,
                              std::uint16_t deviceVendorId, std::uint16_t deviceProductId, const juce::String& deviceProduct);

    /** Whether a text names the model: it contains the model's name and no longer name of a known model
        ("TAVRA Mini" names the TAVRA Mini, not the TAVRA). An empty name is named by no text. */
    static bool namesModel (const juce::String& text, const juce::String& model);
};

/** The maker's models by product id. */
inline constexpr FirmwareProducts::DisplayName kModelDisplayNames[] = {
    { 0x000E, "TAVRA" },
    { 0x0013, "TAVRA Mini" },
    { 0x000A, "Lumo" },
    { 0x0006, "Lumo" },
    { 0x0007, "Lumo" },
};

/** The maker's models by product id, as the update service's products list names them. */
inline constexpr FirmwareProducts::DisplayName kModelServerNames[] = {
    { 0x000E, "tavra" },
    { 0x0013, "tavra-mini" },
    { 0x000A, "lumo" },
    { 0x0006, "lumo-6" },
    { 0x0007, "lumo-7" },
};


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

    struct DfuModeId
    {
        std::uint16_t productId;   // in its application
        std::uint16_t dfuProductId; // after the detach, until it returns to its application
    };

    /** The model's display name for a product id; empty for an unknown id. */
    static juce::String getDisplayName (std::uint16_t productId);

    /** The product's name in the update service's products list; empty for an unknown id. */
    static juce::String getServerName (std::uint16_t productId);

    /** Whether a device with these ids is a target of an image for (imageVendorId, imageProductId): the same
        vendor, and the image's product id or that product's id in DFU mode. Names are never compared. */
    static bool matchesImage (std::uint16_t imageVendorId, std::uint16_t imageProductId,
                              std::uint16_t deviceVendorId, std::uint16_t deviceProductId);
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

/** The product ids the maker's devices enumerate with while they are in DFU mode. */
inline constexpr FirmwareProducts::DfuModeId kDfuModeProductIds[] = {
    { 0x000E, 0x100E },
    { 0x0013, 0x1013 },
    { 0x000A, 0x100A },
    { 0x0006, 0x1006 },
    { 0x0007, 0x1007 },
};

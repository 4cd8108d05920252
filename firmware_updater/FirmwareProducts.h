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

    /** A model's product id in its application and the one its boot loader enumerates with in DFU mode. */
    struct DfuModeId
    {
        std::uint16_t applicationId, dfuModeId;
    };

    /** The model's display name for a product id; empty for an unknown id. */
    static juce::String getDisplayName (std::uint16_t productId);

    /** The product's name in the update service's products list; empty for an unknown id. */
    static juce::String getServerName (std::uint16_t productId);

    /** The same vendor and the image's product id: how a device in its application is known. */
    static bool hasImageIds (std::uint16_t imageVendorId, std::uint16_t imageProductId,
                             std::uint16_t deviceVendorId, std::uint16_t deviceProductId);

    /** The model a product id belongs to, in its application or in DFU mode, as its application id; 0 for an
        id that no model claims. */
    static std::uint16_t getModelOf (std::uint16_t productId);

    /** Whether an image may be written to a unit: the one rule of every check, from the window to the
        backends. The same vendor, and
        - the image's product id, or another id of the image's model (its DFU mode), or
        - for an id that no model claims (a boot loader we do not know), a product string that names the
          image's model; the image's name must then name the model its own id is for.
        A unit with an id of another model is never a target, whatever its product string says. */
    static bool matchesImage (std::uint16_t imageVendorId, std::uint16_t imageProductId, const juce::String& imageModel,
                              std::uint16_t deviceVendorId, std::uint16_t deviceProductId, const juce::String& deviceProduct);

    /** Whether a text names the model: folded to letters and digits of one case, it contains the model's
        name and no longer name of a known model ("TAVRA-Mini" names the TAVRA Mini, not the TAVRA). An
        empty name is named by no text. */
    static bool namesModel (const juce::String& text, const juce::String& model);

    /** A name as names are compared: lower-case letters and digits only ("TAVRA  Mini" is "tavramini"). */
    static juce::String foldName (const juce::String& name);
};

/** The maker's models by product id. */
inline constexpr FirmwareProducts::DisplayName kModelDisplayNames[] = {
    { 0x000E, "TAVRA" },
    { 0x0013, "TAVRA Mini" },
    { 0x000A, "Lumo" },
    { 0x0006, "Lumo 6" },
    { 0x0007, "Lumo 7" },
};

/** The maker's models by product id, as the update service's products list names them. */
inline constexpr FirmwareProducts::DisplayName kModelServerNames[] = {
    { 0x000E, "tavra" },
    { 0x0013, "tavra-mini" },
    { 0x000A, "lumo" },
    { 0x0006, "lumo-6" },
    { 0x0007, "lumo-7" },
};

/** The product id each model's boot loader enumerates with in DFU mode. */
inline constexpr FirmwareProducts::DfuModeId kModelDfuModeIds[] = {
    { 0x000E, 0x100E },
    { 0x0013, 0x1013 },
    { 0x000A, 0x100A },
    { 0x0006, 0x1006 },
    { 0x0007, 0x1007 },
};

#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/** The header of a firmware image file: the target model, the version and where each image lies.

    The file starts with the 16-byte magic; the header follows it (little-endian): header length H (counted
    from offset 16, at least 16), vendor id, product id, three version bytes, image count N, record stride S,
    then the model name (H - 16 bytes). Record i lies at file offset 16 + H + i * S: the image's absolute
    offset in the file, then its size.
*/
struct FirmwareHeader
{
    std::uint32_t headerLength = 0;
    std::uint16_t vendorId = 0, productId = 0;
    std::uint8_t versionMajor = 0, versionMinor = 0, versionPatch = 0;
    std::uint8_t imageCount = 0;
    std::uint32_t recordStride = 0;
    juce::String name;
    std::vector<std::uint32_t> imageOffsets, imageSizes;

    /** Reads a header from the bytes that follow the magic (file offset 16 onwards). Refuses, with the
        reason in `error`, a header length below 16 and every header, record or image that reaches
        outside the file, and an empty image (no download can carry one); nothing outside the given
        bytes is read. Images may overlap and may share records (a stride below 8): the format allows both. */
    static std::optional<FirmwareHeader> parse (const std::uint8_t* data, std::size_t size, juce::String* error = nullptr);

    /** The version as "major.minor.patch". */
    juce::String getDisplayVersion() const;
};

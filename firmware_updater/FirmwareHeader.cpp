#include "firmware_updater/FirmwareHeader.h"

#include "shared/bytes/LittleEndian.h"

namespace
{
    constexpr std::uint64_t magicLength = 16;    // the header's offsets count from the start of the file
    constexpr std::uint64_t fixedFieldsLength = 16;
    constexpr std::uint64_t recordLength = 8;

    std::optional<FirmwareHeader> refuse (juce::String* error, const juce::String& reason)
    {
        if (error != nullptr)
            *error = reason;

        return std::nullopt;
    }
}

std::optional<FirmwareHeader> FirmwareHeader::parse (const std::uint8_t* data, std::size_t size, juce::String* error)
{
    if (data == nullptr || size < fixedFieldsLength)
        return refuse (error, "header ends beyond the file");

    FirmwareHeader header;
    header.headerLength = tavra::littleEndian::get<std::uint32_t> (data);
    header.vendorId = tavra::littleEndian::get<std::uint16_t> (data + 4);
    header.productId = tavra::littleEndian::get<std::uint16_t> (data + 6);
    header.versionMajor = data[8];
    header.versionMinor = data[9];
    header.versionPatch = data[10];
    header.imageCount = data[11];
    header.recordStride = tavra::littleEndian::get<std::uint32_t> (data + 12);

    // 64-bit arithmetic throughout: no field or product of fields can wrap.
    const std::uint64_t length = header.headerLength;
    const std::uint64_t count = header.imageCount;
    const std::uint64_t stride = header.recordStride;
    const std::uint64_t fileSize = size + magicLength;

    if (length < fixedFieldsLength)
        return refuse (error, "header length below 16");

    if (length > size)
        return refuse (error, "header ends beyond the file");

    // Records start in ascending order whatever the stride: the last one reaches furthest.
    if (count > 0 && length + (count - 1) * stride + recordLength > size)
        return refuse (error, "image records end beyond the file");

    for (auto i = fixedFieldsLength; i < length && data[i] != 0; ++i)
        header.name += static_cast<juce::juce_wchar> (data[i]);

    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto* record = data + length + i * stride;
        const auto offset = tavra::littleEndian::get<std::uint32_t> (record);
        const auto imageSize = tavra::littleEndian::get<std::uint32_t> (record + 4);

        if (static_cast<std::uint64_t> (offset) + imageSize > fileSize)
            return refuse (error, "image " + juce::String (i) + " ends beyond the file");

        // No download can carry an empty image: a file with one would fail part-way, its unit left in DFU mode.
        if (imageSize == 0)
            return refuse (error, "image " + juce::String (i) + " is empty");

        header.imageOffsets.push_back (offset);
        header.imageSizes.push_back (imageSize);
    }

    return header;
}

juce::String FirmwareHeader::getDisplayVersion() const
{
    return juce::String (versionMajor) + "." + juce::String (versionMinor) + "." + juce::String (versionPatch);
}

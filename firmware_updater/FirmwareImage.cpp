/*
 * Checks a firmware file and hands out its images one after another. Both loaders end in loadData,
 * which checks the magic, has the header parsed and only then replaces what is held; a refusal
 * empties the holder instead. nextImage then walks the accepted records until reset starts it
 * again.
 */
#include "firmware_updater/FirmwareImage.h"

#include <cstring>

bool FirmwareImage::loadFile (const juce::File& file)
{
    const auto size = file.getSize();

    if (! file.existsAsFile())
        return refuse ("cannot read the file");

    if (size > maxFileSize)
        return refuse ("file larger than " + juce::String (maxFileSize) + " bytes");

    juce::MemoryBlock bytes;

    // The size is checked again on the bytes read, since the file may have grown after getSize.
    if (! file.loadFileAsData (bytes) || static_cast<std::int64_t> (bytes.getSize()) > maxFileSize)
        return refuse ("cannot read the file");

    return loadData (bytes.getData(), bytes.getSize(), file.getFileName());
}

bool FirmwareImage::loadData (const void* bytes, std::size_t size, const juce::String& name)
{
    const auto magicLength = std::strlen (magic);

    if (bytes == nullptr || size < magicLength || std::memcmp (bytes, magic, magicLength) != 0)
        return refuse ("no firmware magic");

    juce::String reason;
    auto parsed = FirmwareHeader::parse (static_cast<const std::uint8_t*> (bytes) + magicLength, size - magicLength, &reason);

    if (! parsed)
        return refuse (reason);

    // The magic is kept in the copy because image offsets count from the start of the file.
    data.replaceAll (bytes, size);
    header = std::move (parsed);
    fileName = name;
    lastError = {};
    nextImageIndex = 0;
    return true;
}

bool FirmwareImage::refuse (const juce::String& reason)
{
    data.reset();
    header.reset();
    fileName = {};
    lastError = reason;
    nextImageIndex = 0;
    return false;
}

std::pair<const std::uint8_t*, std::uint32_t> FirmwareImage::nextImage()
{
    const auto index = nextImageIndex.load();

    // With two images, indices 0 and 1 are served; at 2 the index stays put and each further call
    // gives (null, 0).
    if (! header || index < 0 || index >= header->imageCount)
        return { nullptr, 0 };

    nextImageIndex = index + 1;
    const auto i = static_cast<std::size_t> (index);
    return { static_cast<const std::uint8_t*> (data.getData()) + header->imageOffsets[i], header->imageSizes[i] };
}

std::uint32_t FirmwareImage::getTotalSize() const
{
    std::uint32_t total = 0;

    if (header)
        for (auto size : header->imageSizes)
            total += size;

    return total;
}

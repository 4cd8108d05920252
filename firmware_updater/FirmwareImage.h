#pragma once

#include "firmware_updater/FirmwareHeader.h"
#include "platform/usbdfu/DfuImageSource.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

/** A firmware image file that an upgrade consumes image by image.

    A file is accepted only whole: when its magic or any field of its header is wrong, the holder is left
    empty (no header, no bytes), so no header ever points into bytes it was not read from.

    The window owns the holder; a backend borrows it for one upgrade and reads it from its thread while the
    window leaves it alone.
*/
class FirmwareImage : public Dfu::DfuImageSource
{
public:
    static constexpr const char* magic = "MARONEL_FIRMWARE"; // 16 bytes, no terminating zero in the file
    static constexpr std::int64_t maxFileSize = 64 * 1024 * 1024;

    /** Reads a file (at most maxFileSize bytes) and accepts it when it is a valid image file. */
    bool loadFile (const juce::File& file);

    /** Accepts the bytes of a file by the given name when they are a valid image file. */
    bool loadData (const void* data, std::size_t size, const juce::String& fileName);

    /** Why the last file was refused (empty after an accepted one). */
    juce::String getLastError() const                { return lastError; }

    /** The accepted file's header, or null. */
    const FirmwareHeader* getHeader() const          { return header ? &*header : nullptr; }
    juce::String getFileName() const                 { return fileName; }

    /** The next image's bytes and size, in record order; (null, 0) once every image has been handed out. */
    std::pair<const std::uint8_t*, std::uint32_t> nextImage() override;

    /** Starts handing out images from the first again. */
    void reset() override                            { nextImageIndex = 0; }

    int getImageCount() const override               { return header ? header->imageCount : 0; }

    /** The sum of all image sizes: the denominator of the progress fraction. */
    std::uint32_t getTotalSize() const override;

    /** The version as "major.minor.patch"; empty without a file. */
    juce::String getDisplayVersion() const           { return header ? header->getDisplayVersion() : juce::String(); }

private:
    bool refuse (const juce::String& reason); // empties the holder

    std::optional<FirmwareHeader> header;
    juce::String fileName, lastError;
    juce::MemoryBlock data;
    std::atomic<int> nextImageIndex { 0 };
};

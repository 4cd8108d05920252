// Feeds arbitrary bytes to the firmware image reader, as a whole file and as a header after the magic,
// and reads every image it hands out, so that a read outside the file shows up.

#include "firmware_updater/FirmwareImage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Half the inputs get the magic, so the fuzzer spends its time behind it.
    std::vector<std::uint8_t> file;

    if (size > 0 && (data[0] & 1) != 0)
        file.assign (FirmwareImage::magic, FirmwareImage::magic + std::strlen (FirmwareImage::magic));

    file.insert (file.end(), data, data + size);

    FirmwareImage holder;

    if (! holder.loadData (file.data(), file.size(), "fuzz.img"))
        return 0;

    volatile std::uint32_t sink = holder.getTotalSize() + static_cast<std::uint32_t> (holder.getDisplayVersion().length())
                                + static_cast<std::uint32_t> (holder.getHeader()->name.length());

    for (auto next = holder.nextImage(); next.first != nullptr; next = holder.nextImage())
        for (std::uint32_t i = 0; i < next.second; ++i)
            sink = sink + next.first[i];

    (void) sink;
    return 0;
}

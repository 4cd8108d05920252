#pragma once

#include <cstdint>
#include <utility>

namespace Dfu
{
    /** The images of one firmware file, handed out one after another for a run. */
    class DfuImageSource
    {
    public:
        virtual ~DfuImageSource() = default;

        virtual int getImageCount() const = 0;

        /** The sum of all image sizes: the denominator of the progress fraction. */
        virtual std::uint32_t getTotalSize() const = 0;

        /** The next image's bytes and size, in order; (null, 0) once every image has been handed out. */
        virtual std::pair<const std::uint8_t*, std::uint32_t> nextImage() = 0;

        /** Starts handing out images from the first again. */
        virtual void reset() = 0;
    };
}

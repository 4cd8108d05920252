#pragma once

#include <cstdint>

namespace Dfu
{
    /** The time source of the backends' waits, so that tests can run them without sleeping. */
    class DfuClock
    {
    public:
        virtual ~DfuClock() = default;

        virtual void sleep (int milliseconds) = 0;

        /** Milliseconds on a steady clock. */
        virtual std::int64_t now() = 0;

        /** The real clock. */
        static DfuClock& getSystemClock();
    };
}

/*
 * Implements the DFU time source on the standard library's steady clock, so deadlines computed
 * from now() do not move when the wall clock is set.
 */
#include "platform/usbdfu/DfuClock.h"

#include <chrono>
#include <thread>

namespace Dfu
{
    namespace
    {
        class SystemClock : public DfuClock
        {
        public:
            void sleep (int milliseconds) override
            {
                if (milliseconds > 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
            }

            std::int64_t now() override
            {
                return std::chrono::duration_cast<std::chrono::milliseconds> (
                           std::chrono::steady_clock::now().time_since_epoch()).count();
            }
        };
    }

    DfuClock& DfuClock::getSystemClock()
    {
        // Built on first use and shared by all callers afterwards.
        static SystemClock clock;
        return clock;
    }
}

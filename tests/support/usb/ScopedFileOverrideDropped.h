#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavra::test
{
    /** While it lives, the calling thread has no CAP_DAC_OVERRIDE nor CAP_DAC_READ_SEARCH in effect: file
        modes hold for it even when the tests run as root, as they do for the user at the seat. The
        capabilities stay permitted and come back at the end. Capabilities are per thread on Linux. */
    class ScopedFileOverrideDropped
    {
    public:
        ScopedFileOverrideDropped()
        {
            if (syscall (SYS_capget, &header, saved) != 0)
                return;

            __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
            lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            dropped = syscall (SYS_capset, &header, lowered) == 0;
        }

        ~ScopedFileOverrideDropped()
        {
            if (dropped)
                syscall (SYS_capset, &header, saved);
        }

        ScopedFileOverrideDropped (const ScopedFileOverrideDropped&) = delete;
        ScopedFileOverrideDropped& operator= (const ScopedFileOverrideDropped&) = delete;

    private:
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct saved[2] {};
        bool dropped = false;
    };
}

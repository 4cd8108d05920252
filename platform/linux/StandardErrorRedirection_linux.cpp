#include "platform/StandardErrorRedirection.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tavra::platform
{
    struct StandardErrorRedirection::Impl
    {
        int savedDescriptor = -1;
    };

    StandardErrorRedirection::StandardErrorRedirection (const juce::File& file)
        : impl (std::make_unique<Impl>())
    {
        std::fflush (stderr);

        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        if (fd < 0)
            return;

        impl->savedDescriptor = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 0);

        if (impl->savedDescriptor < 0 || ::dup2 (fd, STDERR_FILENO) < 0)
        {
            if (impl->savedDescriptor >= 0)
                ::close (impl->savedDescriptor);

            impl->savedDescriptor = -1;
        }

        ::close (fd);
    }

    StandardErrorRedirection::~StandardErrorRedirection()
    {
        if (! isActive())
            return;

        std::fflush (stderr);
        ::dup2 (impl->savedDescriptor, STDERR_FILENO);
        ::close (impl->savedDescriptor);
    }

    bool StandardErrorRedirection::isActive() const noexcept
    {
        return impl->savedDescriptor >= 0;
    }
}

#include "platform/AppendOnlyFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavra::platform
{
    AppendOnlyFile::AppendOnlyFile (const juce::File& fileToOpen, bool truncate)
        : file (fileToOpen)
    {
        // Never waiting: a FIFO planted where the file goes would hold the opening for ever.
        descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);

        if (descriptor < 0)
        {
            const auto error = errno;
            struct stat there {};
            const auto isSomethingElse = ::lstat (file.getFullPathName().toRawUTF8(), &there) == 0 && ! S_ISREG (there.st_mode);

            problem = error == ELOOP ? juce::String ("is a link")
                    : isSomethingElse ? juce::String ("is not a plain file") // a FIFO without a reader
                                      : "cannot be opened: " + juce::String (std::strerror (error));
            return;
        }

        struct stat info {};

        if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (std::exchange (descriptor, -1));
            problem = "is not a plain file";
            return;
        }

        // Emptied only once it is known to be a plain file.
        if (truncate)
            [[maybe_unused]] const auto emptied = ::ftruncate (descriptor, 0);

        // An earlier run's file keeps its mode when it is opened again: it is the owner's alone from now on.
        ::fchmod (descriptor, S_IRUSR | S_IWUSR);

        // Shared: the owner's other files stay free; a pruner's exclusive try fails while this is open.
        ::flock (descriptor, LOCK_SH | LOCK_NB);
    }

    AppendOnlyFile::~AppendOnlyFile()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    bool AppendOnlyFile::append (const void* data, size_t numBytes)
    {
        auto* bytes = static_cast<const char*> (data);

        while (descriptor >= 0 && numBytes > 0)
        {
            const auto n = ::write (descriptor, bytes, numBytes);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                return false;

            bytes += n;
            numBytes -= (size_t) n;
        }

        return descriptor >= 0;
    }

    juce::int64 AppendOnlyFile::getSize() const
    {
        struct stat info {};
        return descriptor >= 0 && ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : 0;
    }

    bool AppendOnlyFile::isInUse (const juce::File& fileToCheck)
    {
        const auto fd = ::open (fileToCheck.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

        if (fd < 0)
            return false;

        const auto inUse = ::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close (fd);
        return inUse;
    }
}

/*
 * Opens a file, judges it through the open descriptor and reads it whole into memory, up to a size
 * limit. OpenedFile does the opening and the tests for both functions, so a check and a read
 * refuse on the same grounds, and its destructor closes the descriptor. Testing the descriptor
 * instead of the path means that the file judged is the file read, even when the path is replaced
 * in between. An empty text means success; otherwise it says what is wrong.
 */
#include "platform/LocalFileReader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tavra::platform
{
    namespace
    {
        /** File systems whose files live on another machine. */
        bool isNetworkFileSystem (int fd)
        {
            struct statfs info;

            // A failed query counts as a network file system, so a file whose origin is unknown is
            // refused.
            if (::fstatfs (fd, &info) != 0)
                return true;

            // The cast keeps values with the top bit set, such as 0xff534d42, from comparing as
            // negative where f_type is a signed 32-bit type.
            switch ((unsigned long) info.f_type)
            {
                case 0x6969UL:          // NFS
                case 0x517bUL:          // SMB
                case 0xff534d42UL:      // CIFS
                case 0xfe534d42UL:      // SMB2
                case 0x65735546UL:      // FUSE (sshfs and the like)
                case 0x564cUL:          // NCP
                case 0x6b414653UL:      // AFS
                    return true;
                default:
                    return false;
            }
        }

        struct OpenedFile
        {
            int fd = -1;
            juce::String problem;

            OpenedFile (const juce::File& file, juce::int64 maximumSize)
            {
                // Non-blocking, so that opening a FIFO cannot wait for a writer.
                fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

                if (fd < 0)
                {
                    problem = "cannot be opened: " + juce::String (std::strerror (errno));
                    return;
                }

                // The descriptor stays open when a test below fails; the destructor closes it in
                // that case too.
                struct stat info;

                if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
                    problem = "not a regular file";
                else if (info.st_size > maximumSize)
                    problem = "larger than " + juce::String (maximumSize) + " bytes";
                else if (isNetworkFileSystem (fd))
                    problem = "on another machine";
            }

            ~OpenedFile()   { if (fd >= 0) ::close (fd); }
        };
    }

    juce::String checkLocalRegularFile (const juce::File& file, juce::int64 maximumSize)
    {
        return OpenedFile (file, maximumSize).problem;
    }

    juce::String readLocalRegularFile (const juce::File& file, juce::int64 maximumSize, juce::MemoryBlock& data)
    {
        data.reset();
        OpenedFile opened (file, maximumSize);

        if (opened.problem.isNotEmpty())
            return opened.problem;

        char buffer[65536];

        for (;;)
        {
            const auto n = ::read (opened.fd, buffer, sizeof (buffer));

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return "cannot be read: " + juce::String (std::strerror (errno));

            if (n == 0)
                return {};

            // With a maximum of 100000, a file of exactly that size arrives in pieces of at most
            // 65536 bytes and passes; one byte more is refused.
            data.append (buffer, (size_t) n);

            // Bounded even when the file grows after the check.
            if ((juce::int64) data.getSize() > maximumSize)
            {
                data.reset();
                return "larger than " + juce::String (maximumSize) + " bytes";
            }
        }
    }
}

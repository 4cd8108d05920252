/*
 * Checks and sets the permissions that keep files and folders to the current user, and reads a
 * file of limited size without following a link in the last part of its path. Folders are narrowed
 * first and then judged by makePrivateFolder, while a file to be read is judged through its open
 * descriptor. The functions that explain a refusal do so in a text, which readPlainFile leaves
 * empty on success.
 */
#include "platform/OwnerOnlyFiles.h"

#include "platform/PerUserFolder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavra::platform
{
    bool isOwnerOnly (const juce::File& fileOrFolder)
    {
        struct stat info {};

        if (::lstat (fileOrFolder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        // Only writing by others is ruled out, not reading: 0644 passes, 0664 fails for its group
        // write bit. As lstat does not follow links, a link is refused whatever it points to.
        return ! S_ISLNK (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    bool makeOwnerOnly (const juce::File& fileOrFolder)
    {
        // A folder needs the execute bit to be entered, hence 0700 for it and 0600 for a file.
        const auto mode = fileOrFolder.isDirectory() ? S_IRWXU : (S_IRUSR | S_IWUSR);
        return ::chmod (fileOrFolder.getFullPathName().toRawUTF8(), mode) == 0;
    }

    // An existing folder with mode 0755 gives 0755 & 077 = 055 and is narrowed to 0700. Failures
    // of mkdir and chmod are not reported here: makePrivateFolder decides, and `problem` is
    // written only when it refuses.
    bool makeFolderOwnerOnly (const juce::File& folder, juce::String& problem)
    {
        const auto path = folder.getFullPathName().toStdString();
        struct stat info {};

        // Only this user's own folder is narrowed: another's is refused below, as it stands.
        if (::mkdir (path.c_str(), 0700) != 0 && errno == EEXIST && ::lstat (path.c_str(), &info) == 0
             && S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
            ::chmod (path.c_str(), 0700);

        std::string why;

        if (makePrivateFolder (path, why))
            return true;

        problem = juce::String::fromUTF8 (why.c_str());
        return false;
    }

    juce::String readPlainFile (const juce::File& file, juce::int64 maximumSize, juce::MemoryBlock& data)
    {
        data.reset();
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return errno == ELOOP ? juce::String ("is a link") : "cannot be opened: " + juce::String (std::strerror (errno));

        struct stat info {};
        juce::String problem;

        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
            problem = "is not a plain file";
        else if (info.st_size > maximumSize)
            problem = "is larger than " + juce::String (maximumSize) + " bytes";

        char buffer[65536];

        // `problem` also steers the loop: a failed test above skips the reading, and passing the
        // limit below ends it.
        while (problem.isEmpty())
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                problem = n < 0 ? "cannot be read: " + juce::String (std::strerror (errno)) : juce::String();
                break;
            }

            data.append (buffer, (size_t) n);

            // Bounded even when the file grows meanwhile.
            if ((juce::int64) data.getSize() > maximumSize)
                problem = "is larger than " + juce::String (maximumSize) + " bytes";
        }

        ::close (fd);

        // A read that fails halfway leaves no partial data with the caller.
        if (problem.isNotEmpty())
            data.reset();

        return problem;
    }
}

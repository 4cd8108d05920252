#include "platform/OwnerOnlyFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tavra::platform
{
    bool isOwnerOnly (const juce::File& fileOrFolder)
    {
        struct stat info {};

        if (::lstat (fileOrFolder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        return ! S_ISLNK (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    bool makeOwnerOnly (const juce::File& fileOrFolder)
    {
        const auto mode = fileOrFolder.isDirectory() ? S_IRWXU : (S_IRUSR | S_IWUSR);
        return ::chmod (fileOrFolder.getFullPathName().toRawUTF8(), mode) == 0;
    }
}

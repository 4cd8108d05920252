/*
 * Names this user's runtime folder and makes or checks it: perUserFolderPath() only builds the
 * path, and preparePerUserFolder() hands it out once makePrivateFolder() has accepted what is
 * there.
 */
#include "platform/folders/PerUserFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tavra::platform
{
    std::string perUserFolderPath()
    {
        const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
        const std::string base = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
        return base + "/tavra-" + std::to_string ((unsigned) ::getuid());
    }

    bool makePrivateFolder (const std::string& folder, std::string& problem)
    {
        // An entry that already exists is no failure yet: it goes through the same checks as a
        // folder just made.
        if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            problem = "cannot make the folder " + folder + ": " + std::strerror (errno);
            return false;
        }

        // lstat: a link is refused, wherever it leads.
        struct stat info {};

        // The mask 077 holds the bits of group and others: 0700 passes, 0750 leaves 050 and is
        // refused.
        if (::lstat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid()
            || (info.st_mode & 077) != 0)
        {
            problem = folder + " is not a folder of this user's alone (another owner, access for others, or "
                      "a link): remove it";
            return false;
        }

        return true;
    }

    std::string preparePerUserFolder (std::string& problem)
    {
        auto folder = perUserFolderPath();
        return makePrivateFolder (folder, problem) ? folder : std::string();
    }
}

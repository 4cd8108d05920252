#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

/*  The per-user runtime folder, without JUCE and header-only: the platform layer, the simulated USB audio
    driver (loaded into programs that have their own JUCE) and every program or tool that reaches the
    driver's machine find and check it with this same code.
*/
namespace tavra::platform
{
    /** The per-user runtime folder: tavra-<uid> below $XDG_RUNTIME_DIR when that is an absolute path, else
        below /tmp. Lock files, sockets and temporary files of this user's programs live there, so another
        user must never own, reach or redirect it.
    */
    inline std::string perUserFolderPath()
    {
        const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
        const std::string base = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
        return base + "/tavra-" + std::to_string ((unsigned) ::getuid());
    }

    /** Makes the folder with owner-only access (0700), or checks the one that is there. Refused, with the
        reason in `problem`, when it is a link, not a folder, another user's, or open to others: below /tmp
        another user may have made it first.
    */
    inline bool makePrivateFolder (const std::string& folder, std::string& problem)
    {
        if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            problem = "cannot make the folder " + folder + ": " + std::strerror (errno);
            return false;
        }

        // lstat: a link is refused, wherever it leads.
        struct stat info {};

        if (::lstat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid()
            || (info.st_mode & 077) != 0)
        {
            problem = folder + " is not a folder of this user's alone (another owner, access for others, or "
                      "a link): remove it";
            return false;
        }

        return true;
    }

    /** The per-user runtime folder, made or checked by makePrivateFolder(); empty, with the reason, when refused. */
    inline std::string preparePerUserFolder (std::string& problem)
    {
        auto folder = perUserFolderPath();
        return makePrivateFolder (folder, problem) ? folder : std::string();
    }
}

#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

/*  The per-user runtime folder, without JUCE and header-only: the platform layer, the simulated USB audio
    driver (loaded into programs that have their own JUCE) and every program or tool that reaches the
    driver's machine find and check it with this same code.
*/
namespace tavra::platform
{
    /** Where the per-user folder may go, as this process's environment and the system give them. */
    struct PerUserFolderPlaces
    {
        std::string runtimeFolder;          // $XDG_RUNTIME_DIR, perhaps empty or relative
        std::string systemRuntimeFolder;    // /run/user/<uid>, made by the login manager
        std::string home;                   // the user's home folder
        unsigned uid = 0;
    };

    /** A real folder (not a link) that this user owns and nobody else may enter. */
    inline bool isFolderOfThisUserAlone (const std::string& path, unsigned uid)
    {
        struct stat info {};
        return ! path.empty() && path[0] == '/' && ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode)
            && info.st_uid == uid && (info.st_mode & 077) == 0;
    }

    /** tavra-<uid> below the first runtime folder that is this user's alone ($XDG_RUNTIME_DIR, then
        /run/user/<uid>), else ~/.cache/tavra/run: never a path another user could make first, such as
        one below /tmp. Empty when there is no absolute home either.
    */
    inline std::string choosePerUserFolder (const PerUserFolderPlaces& places)
    {
        for (const auto& base : { places.runtimeFolder, places.systemRuntimeFolder })
            if (isFolderOfThisUserAlone (base, places.uid))
                return base + "/tavra-" + std::to_string (places.uid);

        return ! places.home.empty() && places.home[0] == '/' ? places.home + "/.cache/tavra/run" : std::string();
    }

    /** $HOME when it is absolute, else the home of this user's account. */
    inline std::string homeFolder()
    {
        if (const auto* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
            return home;

        std::vector<char> buffer (16384);
        passwd entry {}, *found = nullptr;
        return ::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
                   ? std::string (entry.pw_dir) : std::string();
    }

    /** The per-user runtime folder of this process (choosePerUserFolder()). Lock files, sockets and
        temporary files of this user's programs live there, so another user must never own, reach or
        redirect it.
    */
    inline std::string perUserFolderPath()
    {
        const auto uid = (unsigned) ::getuid();
        const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
        return choosePerUserFolder ({ runtime != nullptr ? runtime : "", "/run/user/" + std::to_string (uid), homeFolder(), uid });
    }

    /** Makes the folder with owner-only access (0700), or checks the one that is there. Refused, with the
        reason in `problem`, when it is a link, not a folder, another user's, or open to others.
    */
    inline bool makePrivateFolder (const std::string& folder, std::string& problem)
    {
        if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            problem = "cannot make the folder " + folder + ": " + std::strerror (errno);
            return false;
        }

        if (! isFolderOfThisUserAlone (folder, (unsigned) ::getuid()))
        {
            problem = folder + " is not a folder of this user's alone (another owner, access for others, or "
                      "a link): remove it";
            return false;
        }

        return true;
    }

    /** Makes or checks the per-user folder at `folder` (perUserFolderPath()): the missing folders above
        it are made owner-only too (~/.cache/tavra for the one below the home folder).
    */
    inline bool makePerUserFolder (const std::string& folder, std::string& problem)
    {
        if (folder.empty())
        {
            problem = "no per-user runtime folder: $XDG_RUNTIME_DIR and /run/user are not this user's alone, and "
                      "there is no home folder";
            return false;
        }

        struct stat info {};

        for (auto slash = folder.find ('/', 1); slash != std::string::npos; slash = folder.find ('/', slash + 1))
            if (const auto above = folder.substr (0, slash); ::lstat (above.c_str(), &info) != 0 && errno == ENOENT)
                ::mkdir (above.c_str(), 0700);

        return makePrivateFolder (folder, problem);
    }

    /** The per-user runtime folder, made or checked by makePerUserFolder(); empty, with the reason, when refused. */
    inline std::string preparePerUserFolder (std::string& problem)
    {
        auto folder = perUserFolderPath();
        return makePerUserFolder (folder, problem) ? folder : std::string();
    }
}

#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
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

    /** A folder that only this user (or the system) can change: owned by uid, or by root when
        rootMayOwn, and writable by nobody else. A link counts as the folder it leads to, and only when
        that folder's own parent cannot be changed by others either (but for a sticky folder such as
        /tmp, where nobody moves another's entry). Why not, in `why`.
    */
    inline bool isFolderOnlyThisUserCanChange (const std::string& path, unsigned uid, bool rootMayOwn, std::string& why)
    {
        struct stat info {};

        if (::lstat (path.c_str(), &info) != 0)
        {
            why = path + ": " + std::strerror (errno);
            return false;
        }

        const auto isLink = S_ISLNK (info.st_mode);
        std::string target = path;

        if (isLink)
        {
            std::vector<char> resolved (PATH_MAX + 1, 0);

            if (::realpath (path.c_str(), resolved.data()) == nullptr || ::stat (resolved.data(), &info) != 0)
            {
                why = path + " is a link that leads nowhere: " + std::strerror (errno);
                return false;
            }

            target = resolved.data();
        }

        const auto ownerIsAllowed = info.st_uid == uid || (rootMayOwn && info.st_uid == 0);

        if (! S_ISDIR (info.st_mode) || ! ownerIsAllowed || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        {
            why = path + (isLink ? " leads to " + target + ", which" : std::string()) + " is not a folder that only this user can change";
            return false;
        }

        if (isLink)
        {
            const auto slash = target.rfind ('/');
            const auto parent = slash == 0 ? std::string ("/") : target.substr (0, slash);
            struct stat above {};

            if (::stat (parent.c_str(), &above) != 0
                 || ((above.st_mode & S_IWOTH) != 0 && (above.st_mode & S_ISVTX) == 0)
                 || (above.st_uid != uid && above.st_uid != 0 && (above.st_mode & S_ISVTX) == 0))
            {
                why = path + " leads into " + parent + ", where others can move folders";
                return false;
            }
        }

        return true;
    }

    /** Whether the folder `below` the home (".cache/tavra/run") can be this user's alone: the home and each
        folder of the way that exists are folders only this user can change (links followed only to such
        folders), and the first missing one can be made. Why not, in `why`.
    */
    inline bool isUsablePlaceBelowHome (const std::string& home, const std::string& below, unsigned uid, std::string& why)
    {
        // The home itself may be group-writable where each user has a group of their own; never by everybody.
        struct stat info {};

        // A home not made yet is made along with the rest, where the folder above it allows.
        if (::stat (home.c_str(), &info) != 0 && errno == ENOENT)
        {
            const auto above = home.substr (0, std::max<size_t> (home.rfind ('/'), 1));

            if (::access (above.c_str(), W_OK | X_OK) == 0)
                return true;

            why = "cannot make " + home + ": " + std::strerror (errno);
            return false;
        }

        if (::stat (home.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || (info.st_uid != uid && info.st_uid != 0)
             || (info.st_mode & S_IWOTH) != 0)
        {
            why = home + " is not a home folder only this user can change";
            return false;
        }

        auto path = home;

        for (size_t start = 0; start < below.size();)
        {
            const auto slash = below.find ('/', start);
            const auto part = below.substr (start, slash == std::string::npos ? std::string::npos : slash - start);
            const auto isLast = slash == std::string::npos;
            const auto parent = path;
            path += "/" + part;
            start = isLast ? below.size() : slash + 1;

            if (::lstat (path.c_str(), &info) != 0)
            {
                if (errno != ENOENT)
                {
                    why = path + ": " + std::strerror (errno);
                    return false;
                }

                // The rest is made: the folder above it must let this user make it.
                if (::access (parent.c_str(), W_OK | X_OK) != 0)
                {
                    why = "cannot make " + path + ": " + std::strerror (errno);
                    return false;
                }

                return true;
            }

            // The last one is checked as it is made (makePrivateFolder): it must be this user's alone.
            if (! isLast && ! isFolderOnlyThisUserCanChange (path, uid, false, why))
                return false;
        }

        return true;
    }

    /** Below the home folder, in the order they are tried. */
    inline constexpr const char* placesBelowHome[] = { ".cache/tavra/run", ".local/state/tavra/run" };

    /** tavra-<uid> below the first runtime folder that is this user's alone ($XDG_RUNTIME_DIR, then
        /run/user/<uid>), else ~/.cache/tavra/run, else ~/.local/state/tavra/run, each only where the home
        and every folder on the way are folders that only this user can change: never a path another user
        could make first or move away, such as one below /tmp. Empty when no place will do, with why each
        was passed over in `why`.
    */
    inline std::string choosePerUserFolder (const PerUserFolderPlaces& places, std::string* why = nullptr)
    {
        std::string reasons;

        for (const auto& base : { places.runtimeFolder, places.systemRuntimeFolder })
        {
            if (isFolderOfThisUserAlone (base, places.uid))
                return base + "/tavra-" + std::to_string (places.uid);

            if (! base.empty())
                reasons += (reasons.empty() ? "" : "; ") + base + " is not a folder of this user's alone";
        }

        if (places.home.empty() || places.home[0] != '/')
            reasons += (reasons.empty() ? "" : "; ") + std::string ("there is no home folder");
        else
            for (const auto* below : placesBelowHome)
            {
                std::string reason;

                if (isUsablePlaceBelowHome (places.home, below, places.uid, reason))
                    return places.home + "/" + below;

                reasons += (reasons.empty() ? "" : "; ") + reason;
            }

        if (why != nullptr)
            *why = reasons;

        return {};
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
    inline std::string perUserFolderPath (std::string* why = nullptr)
    {
        const auto uid = (unsigned) ::getuid();
        const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
        return choosePerUserFolder ({ runtime != nullptr ? runtime : "", "/run/user/" + std::to_string (uid), homeFolder(), uid }, why);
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
        it are made owner-only too (~/.cache/tavra for the one below the home folder). `why` is what
        choosePerUserFolder said when it found no place.
    */
    inline bool makePerUserFolder (const std::string& folder, std::string& problem, const std::string& why = {})
    {
        if (folder.empty())
        {
            problem = "no per-user runtime folder: " + (why.empty() ? std::string ("$XDG_RUNTIME_DIR and /run/user are not this user's alone, "
                                                                                    "and there is no home folder") : why);
            return false;
        }

        struct stat info {};

        for (auto slash = folder.find ('/', 1); slash != std::string::npos; slash = folder.find ('/', slash + 1))
        {
            const auto above = folder.substr (0, slash);

            // The real cause, not the "No such file or directory" of the folder below it.
            if (::lstat (above.c_str(), &info) != 0 && errno == ENOENT && ::mkdir (above.c_str(), 0700) != 0 && errno != EEXIST)
            {
                problem = "cannot make the folder " + above + ": " + std::strerror (errno);
                return false;
            }
        }

        return makePrivateFolder (folder, problem);
    }

    /** The per-user runtime folder, made or checked by makePerUserFolder(); empty, with the reason, when refused. */
    inline std::string preparePerUserFolder (std::string& problem)
    {
        std::string why;
        auto folder = perUserFolderPath (&why);
        return makePerUserFolder (folder, problem, why) ? folder : std::string();
    }
}

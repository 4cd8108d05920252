#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

/*  Where the simulated machine of a user's programs is served: one socket per per-user runtime folder,
    so that programs with another $XDG_RUNTIME_DIR (a test network, a test) have a machine of their own.
*/
namespace usbaudiosim
{
    /** $XDG_RUNTIME_DIR when it is an absolute path, else /tmp. */
    inline std::string runtimeBaseFolder()
    {
        const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
        return runtime != nullptr && runtime[0] == '/' ? std::string (runtime) : std::string ("/tmp");
    }

    /** The per-user folder below the runtime base, as the programs' own per-user temporary folder names it. */
    inline std::string perUserFolder()
    {
        return runtimeBaseFolder() + "/tavra-" + std::to_string ((unsigned) ::getuid());
    }

    /** The socket of the machine this user's programs share: $TAVRA_USBAUDIO_SIM_SOCKET, else
        usbaudio-sim.sock in the per-user folder. Empty when TAVRA_USBAUDIO_SIM_SOCKET is "none": then every
        program keeps a machine of its own.
    */
    inline std::string defaultSocketPath()
    {
        if (const auto* configured = std::getenv ("TAVRA_USBAUDIO_SIM_SOCKET"); configured != nullptr && *configured != 0)
            return std::string (configured) == "none" ? std::string() : std::string (configured);

        return perUserFolder() + "/usbaudio-sim.sock";
    }

    /** Makes a folder that only this user reaches (mode 0700), or checks the one that is there: below /tmp
        another user may have made it first, or left a link. False, with the reason, when it is not this
        user's own.
    */
    inline bool makePrivateFolder (const std::string& folder, std::string& problem)
    {
        if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            problem = "cannot make the folder " + folder;
            return false;
        }

        struct stat info {};

        if (::lstat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid()
            || (info.st_mode & 077) != 0)
        {
            problem = folder + " is not a folder of this user's alone (owner, access or a link): remove it";
            return false;
        }

        return true;
    }

    /** Makes the per-user folder when the socket lies in it; the folder of a socket chosen elsewhere is the
        chooser's to make.
    */
    inline bool prepareSocketFolder (const std::string& socketPath, std::string& problem)
    {
        const auto slash = socketPath.rfind ('/');
        const auto folder = slash == std::string::npos ? std::string (".") : socketPath.substr (0, slash);
        return folder != perUserFolder() || makePrivateFolder (folder, problem);
    }
}

#pragma once

#include "platform/PerUserFolder.h"

#include <cstdlib>
#include <string>

/*  Where the simulated machine of a user's programs is served: one socket per per-user runtime folder,
    so that programs with another $XDG_RUNTIME_DIR (a test network, a test) have a machine of their own.
*/
namespace usbaudiosim
{
    /** The socket of the machine this user's programs share: $TAVRA_USBAUDIO_SIM_SOCKET, else
        usbaudio-sim.sock in the per-user folder. Empty when TAVRA_USBAUDIO_SIM_SOCKET is "none": then every
        program keeps a machine of its own.
    */
    inline std::string defaultSocketPath()
    {
        if (const auto* configured = std::getenv ("TAVRA_USBAUDIO_SIM_SOCKET"); configured != nullptr && *configured != 0)
            return std::string (configured) == "none" ? std::string() : std::string (configured);

        return tavra::platform::perUserFolderPath() + "/usbaudio-sim.sock";
    }

    /** Makes or checks the per-user folder when the socket lies in it, before anything there is served,
        connected to or written: another user may have made it first. The folder of a socket chosen
        elsewhere is the chooser's to make.
    */
    inline bool prepareSocketFolder (const std::string& socketPath, std::string& problem)
    {
        const auto slash = socketPath.rfind ('/');
        const auto folder = slash == std::string::npos ? std::string (".") : socketPath.substr (0, slash);
        return folder != tavra::platform::perUserFolderPath() || tavra::platform::makePerUserFolder (folder, problem);
    }
}

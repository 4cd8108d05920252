// usbaudio-sim-ctl: sends one command to the simulated USB audio driver that this user's programs share.
//
//   usbaudio-sim-ctl [--socket PATH] <command> [arguments...]
//   usbaudio-sim-ctl plug tavra
//   usbaudio-sim-ctl log tavra --no-polling
//   usbaudio-sim-ctl unplug all
//
// The socket defaults to the shared machine's ($TAVRA_USBAUDIO_SIM_SOCKET, else usbaudio-sim.sock in the
// per-user runtime folder). "plug" starts the machine's owner, usbaudio-simd, when none runs: a device can
// be plugged before any program loads the driver.

#include "platform/usbaudio_sim/MachineConnection.h"
#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#ifndef USBAUDIO_SIMD_PROGRAM
 #define USBAUDIO_SIMD_PROGRAM ""
#endif

namespace
{
    std::string absolutePathIfFile (const std::string& argument)
    {
        // The driver runs in another process with another working folder: send description files
        // with their full path.
        struct stat info {};

        if (argument.ends_with (".json") && ::stat (argument.c_str(), &info) == 0 && S_ISREG (info.st_mode))
            if (char* resolved = ::realpath (argument.c_str(), nullptr))
            {
                std::string path (resolved);
                std::free (resolved);
                return path;
            }

        return argument;
    }

    /** usbaudio-simd beside this program, else where the build put it. */
    std::string findOwnerProgram()
    {
        char self[4096];
        const auto n = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);

        if (n > 0)
        {
            std::string path (self, (size_t) n);
            const auto candidate = path.substr (0, path.rfind ('/') + 1) + "usbaudio-simd";

            if (::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return USBAUDIO_SIMD_PROGRAM;
    }
}

int main (int argc, char** argv)
{
    std::string socketPath = usbaudiosim::defaultSocketPath();
    int first = 1;

    if (argc > 2 && std::string (argv[1]) == "--socket")
    {
        socketPath = argv[2];
        first = 3;
    }

    if (first >= argc || std::string (argv[first]) == "--help" || std::string (argv[first]) == "-h")
    {
        std::fprintf (stderr, "usage: usbaudio-sim-ctl [--socket PATH] <command> [arguments...]\n"
                              "       usbaudio-sim-ctl help      lists the commands\n");
        return first >= argc ? 2 : 0;
    }

    if (socketPath.empty())
    {
        std::fprintf (stderr, "TAVRA_USBAUDIO_SIM_SOCKET is \"none\": each program keeps its own devices; give --socket PATH\n");
        return 2;
    }

    std::string command;

    for (int i = first; i < argc; ++i)
        command += (command.empty() ? "" : " ") + usbaudiosim::Control::quoted (absolutePathIfFile (argv[i]));

    // Only a plug makes a machine worth starting: anything else on a machine that does not run has nothing to act on.
    usbaudiosim::MachineConnection connection;
    std::string problem;
    bool accepted = false;
    std::string reply;

    if (! connection.connect (socketPath, std::string (argv[first]) == "plug" ? findOwnerProgram() : std::string(), problem))
    {
        std::fprintf (stderr, "%s\n", problem.c_str());
        return 1;
    }

    if (! connection.execute (command, accepted, reply))
    {
        std::fprintf (stderr, "the simulated driver at %s went away\n", socketPath.c_str());
        return 1;
    }

    if (! reply.empty())
        std::fprintf (accepted ? stdout : stderr, "%s%s", reply.c_str(), reply.ends_with ("\n") ? "" : "\n");

    return accepted ? 0 : 1;
}

// usbaudio-sim-ctl: sends one command to the simulated USB audio driver of a running program.
//
//   usbaudio-sim-ctl [--socket PATH] <command> [arguments...]
//   usbaudio-sim-ctl plug uac2-basic
//   usbaudio-sim-ctl unplug all
//
// The socket defaults to the one the driver serves by default ($TAVRA_USBAUDIO_SIM_SOCKET, else
// usbaudio-sim.sock in the per-user temporary folder).

#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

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

    std::string command;

    for (int i = first; i < argc; ++i)
        command += (command.empty() ? "" : " ") + usbaudiosim::Control::quoted (absolutePathIfFile (argv[i]));

    const auto reply = usbaudiosim::Control::overSocket (socketPath).execute (command);

    if (! reply.text.empty())
        std::fprintf (reply.ok ? stdout : stderr, "%s%s", reply.text.c_str(), reply.text.ends_with ("\n") ? "" : "\n");

    return reply.ok ? 0 : 1;
}

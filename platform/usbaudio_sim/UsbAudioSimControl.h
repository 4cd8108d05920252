#pragma once

/*  The control interface of the simulated USB audio driver, for tests, demos and tools.

    In a process that loaded the driver library: the exported C functions below (resolve them with
    dlsym on the library's handle, or use usbaudiosim::Control::inProcess). They reach the machine
    that process uses: the one its user's programs share, or one of its own.
    From a process that did not: the machine's socket (usbaudiosim::Control::overSocket, or the
    usbaudio-sim-ctl tool). Both run the same commands; README.md lists them.
*/

#include "platform/usbaudio_sim/MachineConnection.h"
#include "platform/usbaudio_sim/MachineSocketPath.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

#if defined (TUSBAUDIO_BUILDING_LIBRARY)
 #define USBAUDIOSIM_EXPORT __attribute__ ((visibility ("default")))
#else
 #define USBAUDIOSIM_EXPORT
#endif

extern "C"
{
    /** Runs one command. Returns 0 when it was carried out, 1 when it was refused; `*reply`
        receives the reply (or the reason for refusing) as a text to free with usbaudiosim_free.
    */
    USBAUDIOSIM_EXPORT int usbaudiosim_execute (const char* command, char** reply);
    USBAUDIOSIM_EXPORT void usbaudiosim_free (char* text);

    /** Which machine this process's driver reaches from now on: the one served at this socket (its owner
        started there when nobody serves it), or with null or "" a machine of this process's own, seen by no
        other program unless served, and started afresh at every such call (nothing plugged, no failures,
        call counts or firmware downloads, the program's device list and handles gone). 0 when reached; else
        `*problem` (when given) receives the reason, a text to free with usbaudiosim_free.
    */
    USBAUDIOSIM_EXPORT int usbaudiosim_use_machine (const char* socketPath, char** problem);

    /** Lets other programs into this process's own machine at a Unix-domain socket, in place of any socket
        served before; an empty path stops serving. 0 on success; refused while the process uses a shared
        machine.
    */
    USBAUDIOSIM_EXPORT int usbaudiosim_serve (const char* socketPath);

    /** The socket of the machine this process uses, or the one it serves its own at ("" for none); a text
        to free with usbaudiosim_free.
    */
    USBAUDIOSIM_EXPORT char* usbaudiosim_socket_path();
}

namespace usbaudiosim
{
    struct Reply
    {
        bool ok = false;
        std::string text;
    };

    /** One entry of a device's request log, parsed from its text line. */
    struct LoggedRequest
    {
        std::string direction;  // "GET" or "SET"
        std::string request;    // "CUR", "RANGE", "MEM"
        int entity = 0, selector = 0, channel = 0, length = 0;
        std::string data;       // hex pairs, "-" for none
        unsigned long status = 0;

        static std::optional<LoggedRequest> parse (const std::string& line)
        {
            LoggedRequest r;
            std::vector<std::string> words;
            size_t start = 0;

            while (start < line.size())
            {
                const auto space = line.find (' ', start);
                const auto end = space == std::string::npos ? line.size() : space;

                if (end > start)
                    words.push_back (line.substr (start, end - start));

                start = end + 1;
            }

            if (words.size() != 8)
                return std::nullopt;

            r.direction = words[0];
            r.request = words[1];
            const char* keys[] = { "entity=", "selector=", "channel=", "length=", "data=", "status=" };

            for (size_t i = 0; i < 6; ++i)
                if (words[i + 2].rfind (keys[i], 0) != 0)
                    return std::nullopt;

            auto value = [&words, &keys] (size_t i) { return words[i + 2].substr (std::strlen (keys[i])); };
            r.entity = std::atoi (value (0).c_str());
            r.selector = std::atoi (value (1).c_str());
            r.channel = std::atoi (value (2).c_str());
            r.length = std::atoi (value (3).c_str());
            r.data = value (4);
            r.status = std::strtoul (value (5).c_str(), nullptr, 16);
            return r;
        }
    };

    /** Sends commands to the simulated driver, in this process or over its socket. */
    class Control
    {
    public:
        /** Commands for the library at this path, loaded into this process (loading it when needed), whose
            driver from now on reaches a fresh machine of this process's own (no other program sees its
            devices, and nothing an earlier test of the process left is there: tests stay apart), or with a
            socket path the machine served there.
        */
        static Control inProcess (const std::string& libraryPath, const std::string& socketPath = {})
        {
            Control control;
            control.library = ::dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

            if (control.library == nullptr)
                return control;

            auto useMachine = reinterpret_cast<UseMachineFunction> (::dlsym (control.library, "usbaudiosim_use_machine"));
            control.freeFunction = reinterpret_cast<FreeFunction> (::dlsym (control.library, "usbaudiosim_free"));
            control.serveFunction = reinterpret_cast<ServeFunction> (::dlsym (control.library, "usbaudiosim_serve"));

            if (useMachine != nullptr && control.freeFunction != nullptr && useMachine (socketPath.c_str(), nullptr) == 0)
                control.executeFunction = reinterpret_cast<ExecuteFunction> (::dlsym (control.library, "usbaudiosim_execute"));

            return control;
        }

        /** Commands over the socket of a machine that runs already (served by usbaudio-simd or a program). */
        static Control overSocket (const std::string& socketPath = defaultSocketPath())
        {
            Control control;
            control.socketPath = socketPath;
            return control;
        }

        bool isUsable() const noexcept
        {
            return (executeFunction != nullptr && freeFunction != nullptr) || ! socketPath.empty();
        }

        Reply execute (const std::string& command) const
        {
            if (executeFunction != nullptr && freeFunction != nullptr)
            {
                char* text = nullptr;
                Reply reply;
                reply.ok = executeFunction (command.c_str(), &text) == 0;

                if (text != nullptr)
                {
                    reply.text = text;
                    freeFunction (text);
                }

                return reply;
            }

            return executeOverSocket (command);
        }

        /** In-process only: serve the control socket at this path ("" stops serving). */
        bool serve (const std::string& path) const
        {
            return serveFunction != nullptr && serveFunction (path.c_str()) == 0;
        }

        /** Plugs a device; its instance id, or an empty text when refused. */
        std::string plug (const std::string& description, const std::string& instanceId = {}) const
        {
            const auto reply = execute ("plug " + quoted (description) + (instanceId.empty() ? "" : " " + quoted (instanceId)));
            return reply.ok ? reply.text : std::string();
        }

        bool unplug (const std::string& device) const            { return execute ("unplug " + quoted (device)).ok; }

        std::vector<LoggedRequest> requestLog (const std::string& device) const
        {
            std::vector<LoggedRequest> entries;
            const auto reply = execute ("log " + quoted (device));
            size_t start = 0;

            while (reply.ok && start < reply.text.size())
            {
                auto end = reply.text.find ('\n', start);

                if (end == std::string::npos)
                    end = reply.text.size();

                if (auto entry = LoggedRequest::parse (reply.text.substr (start, end - start)))
                    entries.push_back (*entry);

                start = end + 1;
            }

            return entries;
        }

        static std::string quoted (const std::string& word)
        {
            return word.find_first_of (" \t") == std::string::npos ? word : "\"" + word + "\"";
        }

    private:
        using ExecuteFunction = int (*) (const char*, char**);
        using FreeFunction = void (*) (char*);
        using ServeFunction = int (*) (const char*);
        using UseMachineFunction = int (*) (const char*, char**);

        Reply executeOverSocket (const std::string& command) const
        {
            Reply reply;
            MachineConnection connection;

            if (! connection.connect (socketPath, {}, reply.text))
                return reply;

            if (! connection.execute (command, reply.ok, reply.text))
                reply.text = "the simulated driver at " + socketPath + " went away";

            return reply;
        }

        void* library = nullptr;
        ExecuteFunction executeFunction = nullptr;
        FreeFunction freeFunction = nullptr;
        ServeFunction serveFunction = nullptr;
        std::string socketPath;
    };
}

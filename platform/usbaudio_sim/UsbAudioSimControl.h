#pragma once

/*  The control interface of the simulated USB audio driver, for tests, demos and tools.

    In the process that loaded the driver library: the exported C functions below (resolve them
    with dlsym on the library's handle, or use usbaudiosim::Control::inProcess).
    From another process: the control socket (usbaudiosim::Control::overSocket, or the
    usbaudio-sim-ctl tool). Both run the same commands; README.md lists them.
*/

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

    /** Serves commands on a Unix-domain socket at this path, in place of any socket served before;
        an empty path stops serving. 0 on success.
    */
    USBAUDIOSIM_EXPORT int usbaudiosim_serve (const char* socketPath);

    /** The socket path served now ("" when none); a text to free with usbaudiosim_free. */
    USBAUDIOSIM_EXPORT char* usbaudiosim_socket_path();
}

namespace usbaudiosim
{
    /** The socket the driver library serves when loaded and that tools talk to by default:
        $TAVRA_USBAUDIO_SIM_SOCKET, else "usbaudio-sim.sock" in the per-user temporary folder
        (tavra-<uid> below $XDG_RUNTIME_DIR, else /tmp). "none" serves no socket.
    */
    inline std::string defaultSocketPath()
    {
        if (const auto* configured = std::getenv ("TAVRA_USBAUDIO_SIM_SOCKET"); configured != nullptr && *configured != 0)
            return std::string (configured) == "none" ? std::string() : std::string (configured);

        const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
        const std::string base = (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
        return base + "/tavra-" + std::to_string ((unsigned) ::getuid()) + "/usbaudio-sim.sock";
    }

    /** Writes the whole text to a stream socket, or as much as the peer takes before it goes away. */
    inline void sendAll (int fd, const std::string& text)
    {
        size_t sent = 0;

        while (sent < text.size())
        {
            const auto n = ::send (fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);

            if (n <= 0)
                return;

            sent += (size_t) n;
        }
    }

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
        /** Commands for the library at this path, loaded into this process (loading it when needed). */
        static Control inProcess (const std::string& libraryPath)
        {
            Control control;
            control.library = ::dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

            if (control.library != nullptr)
            {
                control.executeFunction = reinterpret_cast<ExecuteFunction> (::dlsym (control.library, "usbaudiosim_execute"));
                control.freeFunction = reinterpret_cast<FreeFunction> (::dlsym (control.library, "usbaudiosim_free"));
                control.serveFunction = reinterpret_cast<ServeFunction> (::dlsym (control.library, "usbaudiosim_serve"));
            }

            return control;
        }

        /** Commands over the control socket of a driver loaded by another process. */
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

        Reply executeOverSocket (const std::string& command) const
        {
            Reply reply;
            sockaddr_un address {};

            if (socketPath.empty() || socketPath.size() >= sizeof (address.sun_path))
            {
                reply.text = "no usable control socket path";
                return reply;
            }

            const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (fd < 0)
            {
                reply.text = "cannot create a socket";
                return reply;
            }

            address.sun_family = AF_UNIX;
            std::strncpy (address.sun_path, socketPath.c_str(), sizeof (address.sun_path) - 1);

            if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            {
                ::close (fd);
                reply.text = "no simulated driver serves " + socketPath;
                return reply;
            }

            sendAll (fd, command + "\n");

            std::string answer;
            char buffer[4096];

            for (;;)
            {
                pollfd waiting { fd, POLLIN, 0 };

                if (::poll (&waiting, 1, 5000) <= 0)
                    break;

                const auto n = ::recv (fd, buffer, sizeof (buffer), 0);

                if (n <= 0)
                    break;

                answer.append (buffer, (size_t) n);
            }

            ::close (fd);

            // The answer is "OK\n" or "ERROR\n", then the reply text.
            const auto newline = answer.find ('\n');

            if (newline == std::string::npos)
            {
                reply.text = "no answer from the simulated driver";
                return reply;
            }

            reply.ok = answer.substr (0, newline) == "OK";
            reply.text = answer.substr (newline + 1);
            return reply;
        }

        void* library = nullptr;
        ExecuteFunction executeFunction = nullptr;
        FreeFunction freeFunction = nullptr;
        ServeFunction serveFunction = nullptr;
        std::string socketPath;
    };
}

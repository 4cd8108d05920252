#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace usbaudiosim
{
    /** Serves control commands on a Unix-domain socket, one connection at a time: the client sends
        one command line, the server answers "OK" or "ERROR" on the first line, then the reply text,
        and closes the connection.
    */
    class ControlServer
    {
    public:
        static ControlServer& get();
        ~ControlServer();

        /** Serves at this path in place of the socket served before; an empty path stops serving.
            Refuses a path where another live process serves already.
        */
        bool serve (const std::string& path);

        std::string getPath();

        /** Serves the default socket unless disabled; called once when the library is first used. */
        void serveDefaultOnce();

    private:
        ControlServer() = default;

        bool start (const std::string& path);
        void stop();
        void run (int listeningSocket, int wakeReadEnd);
        void answer (int connection);

        std::mutex lock;
        std::thread thread;
        std::string path;
        int listening = -1;
        int wakePipe[2] { -1, -1 };
        std::once_flag defaultOnce;
    };
}

#include "platform/ProcessStarter.h"

#include "platform/StandardErrorRedirection.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavra::platform
{
    namespace
    {
        std::atomic<ProcessStarter*> boundStarter { nullptr };

        void logFailure (const juce::File& program, const juce::String& reason)
        {
            juce::Logger::writeToLog ("Cannot start " + program.getFullPathName() + ": " + reason);
        }

        class PosixProcessStarter : public ProcessStarter
        {
        public:
            bool startProcess (const juce::File& program, const juce::StringArray& arguments) override
            {
                if (! program.existsAsFile())
                {
                    logFailure (program, "no such program");
                    return false;
                }

                std::vector<std::string> words { program.getFullPathName().toStdString() };

                for (const auto& a : arguments)
                    words.push_back (a.toStdString());

                std::vector<char*> argv;

                for (auto& w : words)
                    argv.push_back (w.data());

                argv.push_back (nullptr);

                posix_spawnattr_t attributes;
                posix_spawnattr_init (&attributes);

                // The programs block the termination signals to read them in order, and a blocked or
                // ignored signal would be inherited: the started program gets them back as usual.
                sigset_t none, usual;
                sigemptyset (&none);
                sigemptyset (&usual);

                for (auto signal : { SIGTERM, SIGINT, SIGHUP, SIGPIPE })
                    sigaddset (&usual, signal);

                posix_spawnattr_setsigmask (&attributes, &none);
                posix_spawnattr_setsigdefault (&attributes, &usual);

                // A session of its own: the started program outlives this one and is not hit by its signals.
                posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

                // Standard error as it was before this program took it for its log: the started program
                // must not write into (nor be stopped by) a pipe that ends with this one.
                posix_spawn_file_actions_t files;
                posix_spawn_file_actions_init (&files);

                if (const auto previous = StandardErrorRedirection::getPreviousDescriptor(); previous >= 0)
                    posix_spawn_file_actions_adddup2 (&files, previous, STDERR_FILENO);

                // Nothing else of this program's: a file it opened without close-on-exec (a socket, a
                // device node and its claims) would otherwise live on in the started one, and past this one.
                posix_spawn_file_actions_addclosefrom_np (&files, STDERR_FILENO + 1);

                pid_t pid = 0;
                const auto result = ::posix_spawn (&pid, argv[0], &files, &attributes, argv.data(), environ);
                posix_spawn_file_actions_destroy (&files);
                posix_spawnattr_destroy (&attributes);

                if (result != 0)
                {
                    logFailure (program, std::strerror (result));
                    return false;
                }

                // Nobody waits for the program; reaping it keeps no zombie behind while this one runs.
                std::thread ([pid] { int status = 0; while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {} }).detach();
                return true;
            }
        };
    }

    ProcessStarter& ProcessStarter::getPlatformStarter()
    {
        static PosixProcessStarter starter;
        return starter;
    }

    ProcessStarter& ProcessStarter::get()
    {
        if (auto* bound = boundStarter.load())
            return *bound;

        return getPlatformStarter();
    }

    void ProcessStarter::set (ProcessStarter* starter)
    {
        boundStarter = starter;
    }
}

#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavra::test
{
    /** usbaudio-sim-peer run beside the test: a second program that loads the simulated driver, driven a
        command line at a time (see UsbAudioSimPeer.cpp). It inherits the test's environment, so it reaches
        the machine the test's programs share.
    */
    class PeerProgram
    {
    public:
        PeerProgram()
        {
            int toPeer[2], fromPeer[2];

            if (::pipe2 (toPeer, O_CLOEXEC) != 0 || ::pipe2 (fromPeer, O_CLOEXEC) != 0)
                return;

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, toPeer[0], 0);
            posix_spawn_file_actions_adddup2 (&actions, fromPeer[1], 1);

            std::string program (USBAUDIO_SIM_PEER), library (USBAUDIO_SIM_LIBRARY);
            char* arguments[] = { program.data(), library.data(), nullptr };
            const auto started = ::posix_spawn (&pid, program.c_str(), &actions, nullptr, arguments, environ) == 0;
            posix_spawn_file_actions_destroy (&actions);
            ::close (toPeer[0]);
            ::close (fromPeer[1]);
            input = toPeer[1];
            output = fromPeer[0];

            if (! started)
                pid = -1;
        }

        ~PeerProgram()
        {
            // Its standard input closing ends it; one that does not end in time is killed.
            if (input >= 0)
                ::close (input);

            if (pid > 0 && ! waitUntil ([this] { return ::waitpid (pid, nullptr, WNOHANG) == pid; }))
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }

            if (output >= 0)
                ::close (output);
        }

        /** Sends a command line without waiting for its answer. */
        void send (const juce::String& line) const
        {
            const auto text = (line + "\n").toStdString();
            [[maybe_unused]] const auto written = ::write (input, text.data(), text.size());
        }

        /** The next answer line ("" when none comes in time). */
        juce::String receive()
        {
            for (;;)
            {
                if (const auto end = pending.indexOfChar ('\n'); end >= 0)
                {
                    const auto line = pending.substring (0, end);
                    pending = pending.substring (end + 1);
                    return line;
                }

                pollfd waiting { output, POLLIN, 0 };
                char buffer[4096];

                if (::poll (&waiting, 1, waitLimitMs) != 1)
                    return {};

                const auto n = ::read (output, buffer, sizeof (buffer));

                if (n <= 0)
                    return {};

                pending += juce::String::fromUTF8 (buffer, (int) n);
            }
        }

        juce::String ask (const juce::String& line)
        {
            send (line);
            return receive();
        }

        /** Ends the program at once, as a crash would. */
        void kill()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
                pid = -1;
            }
        }

    private:
        pid_t pid = -1;
        int input = -1, output = -1;
        juce::String pending;

        JUCE_DECLARE_NON_COPYABLE (PeerProgram)
    };
}

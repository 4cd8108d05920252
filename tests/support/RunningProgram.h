#pragma once

#include "tests/support/MessageLoop.h"
#include "tests/support/SpawnedProgram.h"

#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace tavra::test
{
    /** One start of a program with this process's environment and some variables changed; one still
        running at the end is killed, so that no test leaves a program behind.
    */
    class RunningProgram
    {
    public:
        RunningProgram() = default;

        RunningProgram (std::vector<std::string> words, const std::vector<std::string>& changes)
            : pid (spawnProgram (std::move (words), changes))
        {
        }

        RunningProgram (RunningProgram&& other) noexcept
            : pid (std::exchange (other.pid, -1)), exitStatus (other.exitStatus)
        {
        }

        RunningProgram& operator= (RunningProgram&& other) noexcept
        {
            end();
            pid = std::exchange (other.pid, -1);
            exitStatus = other.exitStatus;
            return *this;
        }

        ~RunningProgram()   { end(); }

        bool started() const noexcept   { return pid > 0; }
        pid_t getProcessId() const noexcept    { return pid; }

        void signal (int number)        { if (pid > 0 && ! exitStatus) ::kill (pid, number); }

        /** The exit code (a signal as its negative), or nothing when it did not end in time. */
        std::optional<int> waitForExit (int timeoutMs = waitLimitMs)
        {
            if (! exitStatus && pid > 0)
            {
                int status = 0;

                if (pumpMessagesUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs))
                    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
            }

            return exitStatus;
        }

    private:
        void end()
        {
            if (pid > 0 && ! exitStatus)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        pid_t pid = -1;
        std::optional<int> exitStatus;
    };
}

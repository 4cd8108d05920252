#pragma once

#include "tests/support/MessageLoop.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>


namespace tavra::test
{
    /** The device server program run as a process of its own, with its own configuration and
        run-time folders (log, state, instance socket, simulated driver socket) and service type,
        so that tests side by side never meet.
    */
    class ServerProcess
    {
    public:
        explicit ServerProcess (const juce::String& serviceType)
            : serviceType (serviceType)
        {
        }

        ~ServerProcess()
        {
            if (pid > 0 && ! exitStatus)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        /** Starts the program; a second call starts another process with the same folders. */
        pid_t spawn (const juce::StringArray& arguments = {})
        {
            std::vector<std::string> words { TAVRA_DEVICE_SERVER_PROGRAM };

            for (const auto& a : arguments)
                words.push_back (a.toStdString());

            std::vector<std::string> environment {
                "XDG_CONFIG_HOME=" + config.getFolder().getFullPathName().toStdString(),
                "XDG_RUNTIME_DIR=" + runtime.getFolder().getFullPathName().toStdString(),
                "TAVRA_DNSSD_SERVICE_TYPE=" + serviceType.toStdString(),
                "TAVRA_USBAUDIO_SIM_SOCKET=" + getSimulatorSocket()
            };

            // An extra line replaces the folder's own of its name ("XDG_RUNTIME_DIR=" leaves it empty).
            for (const auto& extra : extraEnvironment)
            {
                const auto line = extra.toStdString();
                const auto name = line.substr (0, line.find ('=') + 1);
                environment.erase (std::remove_if (environment.begin(), environment.end(),
                                                   [&] (const std::string& e) { return e.rfind (name, 0) == 0; }),
                                   environment.end());
                environment.push_back (line);
            }

            const auto child = spawnProgram (commandLine ? commandLine (words) : words, environment);

            if (child < 0)
                return -1;

            if (pid <= 0)
                pid = child;

            return child;
        }

        /** Waits for another start of the program to end; its exit code, or nullopt. */
        static std::optional<int> waitForOther (pid_t child, int timeoutMs = waitLimitMs)
        {
            int status = 0;

            if (! pumpMessagesUntil ([&] { return ::waitpid (child, &status, WNOHANG) == child; }, timeoutMs))
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, nullptr, 0);
                return std::nullopt;
            }

            return WIFEXITED (status) ? std::optional<int> (WEXITSTATUS (status)) : std::optional<int> (-WTERMSIG (status));
        }

        /** Waits for the first process to end: its exit code (a signal as its negative), or nullopt. */
        std::optional<int> waitForExit (int timeoutMs = waitLimitMs)
        {
            if (! exitStatus)
            {
                int status = 0;

                if (pumpMessagesUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs))
                    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
            }

            return exitStatus;
        }

        bool isRunning()
        {
            return pid > 0 && ! exitStatus && ::waitpid (pid, nullptr, WNOHANG) == 0;
        }

        void signal (int number)   { ::kill (pid, number); }

        /** The log files the program wrote (not the standard-error file). */
        juce::Array<juce::File> getLogFiles() const
        {
            auto files = config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, "MDM_Log_2*.txt");
            files.sort();
            return files;
        }

        juce::String getLog() const
        {
            const auto files = getLogFiles();
            return files.isEmpty() ? juce::String() : files.getLast().loadFileAsString();
        }

        bool waitForLogLine (const juce::String& text, int timeoutMs = waitLimitMs) const
        {
            return pumpMessagesUntil ([&] { return getLog().contains (text); }, timeoutMs);
        }

        std::string getSimulatorSocket() const
        {
            return runtime.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString();
        }

        const juce::String serviceType;
        juce::StringArray extraEnvironment;     // "NAME=value" lines, each in place of the folders' own
        std::function<std::vector<std::string> (const std::vector<std::string>&)> commandLine;   // wraps the program's words
        TemporaryFolder config, runtime;
        pid_t pid = -1;
        std::optional<int> exitStatus;
    };
}

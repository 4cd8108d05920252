#pragma once

#include "tests/support/MessageLoop.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>


namespace tavra::test
{
    /** One start of the control program: its own configuration folder (so its log is its own), the
        home and instance folders it shares with the other starts it is given, and the program file.
    */
    class ControlProgramProcess
    {
    public:
        ControlProgramProcess (const juce::File& program, const juce::File& home, const juce::File& runtime,
                               const juce::String& serviceType)
            : program (program), home (home), runtime (runtime), serviceType (serviceType)
        {
        }

        /** Starts the program in the test's working folder, or in the folder given (as a user's shell there does). */
        bool start (const juce::StringArray& arguments = {}, const juce::File& workingFolder = {})
        {
            std::vector<std::string> words { program.getFullPathName().toStdString() };

            if (workingFolder != juce::File())
                words = { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", workingFolder.getFullPathName().toStdString(),
                          program.getFullPathName().toStdString() };

            for (const auto& a : arguments)
                words.push_back (a.toStdString());

            const std::vector<std::string> replaced {
                "HOME=" + home.getFullPathName().toStdString(),
                "XDG_CONFIG_HOME=" + config.getFolder().getFullPathName().toStdString(),
                "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString(),
                "TAVRA_DNSSD_SERVICE_TYPE=" + serviceType.toStdString()
            };

            process = RunningProgram (commandLine ? commandLine (words) : std::move (words), replaced);
            return process.started();
        }

        /** The exit code (a signal as its negative), or nothing when it did not end in time. */
        std::optional<int> waitForExit (int timeoutMs = waitLimitMs)   { return process.waitForExit (timeoutMs); }

        void signal (int number)    { process.signal (number); }

        juce::String getLog() const
        {
            auto files = config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, "TAVRA_Log_2*.txt");
            files.sort();
            return files.isEmpty() ? juce::String() : files.getLast().loadFileAsString();
        }

        bool waitForLogLine (const juce::String& text, int timeoutMs = waitLimitMs) const
        {
            return pumpMessagesUntil ([&] { return getLog().contains (text); }, timeoutMs);
        }

        const juce::File& getConfigFolder() const   { return config.getFolder(); }

        /** When set, what runs in place of the program's words (a wrapper that ends by running them). */
        std::function<std::vector<std::string> (const std::vector<std::string>&)> commandLine;

    private:
        const juce::File program, home, runtime;
        const juce::String serviceType;
        TemporaryFolder config;
        RunningProgram process;
    };
}

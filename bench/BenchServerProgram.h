#pragma once

// The real device server program for the benchmarks that measure it from outside.

#include "tests/support/MessageLoop.h"
#include "tests/support/SpawnedProgram.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/network/TestNetwork.h"

#include <juce_core/juce_core.h>

#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tavra::bench
{
    /** MaronelDeviceManager from the build's bin folder, with configuration and run-time folders (log,
        state, instance socket, simulated driver) and a DNS-SD service type of its own. The variables are
        set in this process, which starts nothing else that reads them, and inherited.
    */
    class ServerProgram
    {
    public:
        explicit ServerProgram (const char* program)
        {
            ::setenv ("XDG_CONFIG_HOME", config.getFolder().getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_RUNTIME_DIR", runtime.getFolder().getFullPathName().toRawUTF8(), 1);
            ::setenv ("TAVRA_DNSSD_SERVICE_TYPE", serviceType.toRawUTF8(), 1);
            ::setenv ("TAVRA_USBAUDIO_SIM_SOCKET", getSimulatorSocket().c_str(), 1);

            pid = test::spawnProgram ({ program });
        }

        /** Asks it to quit as SIGTERM does (goodbye to the clients, devices closed), else ends it. */
        ~ServerProgram()
        {
            if (pid <= 0)
                return;

            ::kill (pid, SIGTERM);

            if (! test::pumpMessagesUntil ([this] { return ::waitpid (pid, nullptr, WNOHANG) == pid; }, 10000))
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }

        bool waitForLogLine (const juce::String& text) const
        {
            return test::pumpMessagesUntil ([&]
            {
                for (const auto& log : config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, "MDM_Log_2*.txt"))
                    if (log.loadFileAsString().contains (text))
                        return true;

                return false;
            }, 30000);
        }

        std::string getSimulatorSocket() const
        {
            return runtime.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString();
        }

        const juce::String serviceType = test::makeUniqueServiceType ("_si");
        test::TemporaryFolder config, runtime;
        pid_t pid = -1;

        JUCE_DECLARE_NON_COPYABLE (ServerProgram)
    };
}

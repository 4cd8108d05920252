#include "platform/CrashHandler.h"

namespace tavra::platform
{
    namespace
    {
        juce::String& crashLine()
        {
            static juce::String line;
            return line;
        }

        void writeCrashReport (void*)
        {
            // The process is past saving: what matters is that the lines reach the log.
            juce::Logger::writeToLog (crashLine());
            juce::Logger::writeToLog (juce::SystemStats::getStackBacktrace());
        }
    }

    void installCrashHandler (const juce::String& firstLine)
    {
        crashLine() = firstLine;
        // JUCE's handler runs ours on the failing thread and then ends the process with SIGKILL.
        juce::SystemStats::setApplicationCrashHandler (writeCrashReport);
    }
}

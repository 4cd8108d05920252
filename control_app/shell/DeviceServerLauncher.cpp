#include "control_app/shell/DeviceServerLauncher.h"

#include "platform/DeviceServerStarter.h"
#include "platform/ProcessStarter.h"

DeviceServerLauncher::DeviceServerLauncher (const juce::File& programFolder, Log logTo, const juce::String& name)
    : folder (programFolder),
      logFunction (logTo ? std::move (logTo) : Log ([] (const juce::String& line) { juce::Logger::writeToLog (line); })),
      programName (name)
{
}

juce::File DeviceServerLauncher::getOwnFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

bool DeviceServerLauncher::launch (const juce::String& arguments)
{
    const auto program = getProgram();

    if (! program.existsAsFile())
    {
        log (programName + " not found under: " + folder.getFullPathName());
        return false;
    }

    log ("MDM Launching: " + program.getFullPathName() + " " + arguments);

    // A plain start is the server's start, the one way every program starts it; one with arguments speaks
    // to the running server only, and goes straight to the program.
    if (arguments.trim().isEmpty())
        return tavra::platform::DeviceServerStarter::start (program);

    auto words = juce::StringArray::fromTokens (arguments, " \t", "\"");
    words.removeEmptyStrings();

    for (auto& w : words)
        w = w.unquoted();

    return tavra::platform::ProcessStarter::get().startProcess (program, words);
}

void DeviceServerLauncher::log (const juce::String& line) const
{
    logFunction (line);
}

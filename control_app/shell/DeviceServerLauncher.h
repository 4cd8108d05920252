#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Starts the installed device server: the program of that name in the control program's own folder.

    Only that one file is started, never one found further down: a search below the folder could start
    any file that merely has the name.

        DeviceServerLauncher launcher (DeviceServerLauncher::getOwnFolder(), log);
        launcher.launch ({});

    Message thread only.
*/
class DeviceServerLauncher
{
public:
    using Log = std::function<void (const juce::String&)>;

    /** The device server's program name: its file name, and the process name it runs under. */
    static constexpr const char* serverProgramName = "MaronelDeviceManager";

    /** The log defaults to juce::Logger. A test names a program of its own so that it never ends a
        device server that really runs for this user.
    */
    DeviceServerLauncher (const juce::File& folder, Log log = {}, const juce::String& programName = serverProgramName);

    /** The folder of this program's own executable file. */
    static juce::File getOwnFolder();

    /** Starts the program with the arguments (split as a command line would be); false when it is
        missing or cannot be started. Logs either "<name> not found under: <folder>" or
        "MDM Launching: <path> <arguments>".
    */
    bool launch (const juce::String& arguments);

    juce::File getProgram() const                       { return folder.getChildFile (programName); }
    const juce::String& getProgramName() const noexcept { return programName; }

    /** Writes to the log this launcher was given. */
    void log (const juce::String& line) const;

private:
    const juce::File folder;
    const Log logFunction;
    const juce::String programName;

    JUCE_DECLARE_NON_COPYABLE (DeviceServerLauncher)
};

#pragma once

/** The device server's one decision on quitting. The first request stops the message loop; every later
    one does nothing, so a quit that arrives while the server is already ending (a tray click, command 11,
    a signal) never starts the control program again. A stop asked for by "exitall" on a command line
    never starts the control program: whoever passed "exitall" is ending the programs already.

    Message thread only.
*/
class QuitDecision
{
public:
    enum class Action
    {
        none,                       // already stopping
        stop,                       // stop the message loop
        startControlProgramAndStop  // start the control program with "exitall", then stop
    };

    /** A quit from the tray, command 11, a signal or the firmware updater running at start. */
    Action quitRequested();

    /** "exitall" on this program's command line, or on one handed over by a second start. */
    Action commandLineAsksToQuit();

    bool isStopping() const noexcept { return stopping; }

private:
    bool stopping = false;
};

#pragma once

// The floor of a JUCE program on the display: one empty window the size of the control program's main
// window, in a process of its own (the bench's own program started again with an argument), left alone.
// JUCE 7 wakes every window at the display's refresh rate (100 Hz where the display names none, as
// Xvfb), so a program with a window is judged beside this one rather than beside a bare thread.

#include "tests/support/RunningProgram.h"
#include "tests/support/TestDisplay.h"
#include "tests/support/e2e/DisplayInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace tavra::bench
{
    class EmptyWindow
    {
    public:
        static constexpr const char* argument = "--empty-window";
        static constexpr const char* title = "bare JUCE window";

        /** True in the started process: its main calls runProgram with the arguments and returns what it returns. */
        static bool isRequested (int argc, char** argv)     { return argc > 2 && juce::String (argv[1]) == argument; }

        /** The window's process: shown for the seconds given, under the title given after them, running the
            loop a program runs.
        */
        static int runProgram (int argc, char** argv)
        {
            test::prepareTestDisplay();
            juce::ScopedJuceInitialiser_GUI juce;
            juce::DocumentWindow window (argc > 3 ? juce::String (argv[3]) : juce::String (title), juce::Colours::darkgrey,
                                         juce::DocumentWindow::allButtons);
            window.setUsingNativeTitleBar (true);
            window.setSize (1260, 863);
            window.setVisible (true);

            // The loop a program runs, not the tests' polling one.
            juce::Timer::callAfterDelay (juce::jlimit (1, 600, juce::String (argv[2]).getIntValue()) * 1000,
                                         [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            juce::MessageManager::getInstance()->runDispatchLoop();
            return 0;
        }

        /** Starts the window's process for `seconds` and waits until its window (under `windowTitle`, for
            a second one beside the first) is on the display.
        */
        EmptyWindow (const test::DisplayInput& display, int seconds, const std::string& windowTitle = title)
            : program ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                         argument, std::to_string (seconds), windowTitle }, {}),
              shown (program.started() && test::pumpMessagesUntil ([&] { return display.findWindow (windowTitle).has_value(); }, 10000))
        {
        }

        ~EmptyWindow()
        {
            program.signal (SIGKILL);
            program.waitForExit();
        }

        bool isShown() const noexcept       { return shown; }
        int getProcessId() const noexcept   { return (int) program.getProcessId(); }

    private:
        test::RunningProgram program;
        const bool shown;
    };
}

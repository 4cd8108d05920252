// A new user's first session: scripts/run.sh started in a terminal and stopped the ways it says (Ctrl+C
// there, or the server's exitall), with what the user set in the window kept; and the window's keys and
// alerts as they meet them.

#include "tests/support/MessageLoop.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/models/ProfileTestSupport.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tavra::test;

namespace
{
    const juce::File buildFolder = juce::File (TAVRA_DEVICE_SERVER_PROGRAM).getParentDirectory().getParentDirectory();

    // Where the control program's light/dark symbol is in its content, below the menu bar.
    const juce::Point<int> lightDarkSymbol { 247, 42 };

    /** scripts/run.sh in a terminal of its own, as a user runs it: its own session with the terminal as its
        controlling one, so that Ctrl+C typed there reaches its foreground processes as it does a user's. It
        runs what is built, with no display of its own given, and home, configuration and runtime folders of
        the test's own.
    */
    class ScriptInTerminal
    {
    public:
        ScriptInTerminal()
        {
            std::vector<std::string> environment;

            for (char** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                const auto name = entry.substr (0, entry.find ('='));

                if (name != "DISPLAY" && name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR"
                    && name != "TAVRA_USBAUDIO_SIM_SOCKET")
                    environment.push_back (entry);
            }

            for (const auto& change : variables())
                environment.push_back (change);

            master = ::posix_openpt (O_RDWR | O_NOCTTY);

            if (master < 0 || ::grantpt (master) != 0 || ::unlockpt (master) != 0)
                return;

            const std::string terminal = ::ptsname (master);
            const auto script = sourceTreeFile ("scripts/run.sh").getFullPathName().toStdString();
            std::vector<char*> envp, argv { const_cast<char*> ("/bin/bash"), const_cast<char*> (script.c_str()), nullptr };

            for (auto& entry : environment)
                envp.push_back (entry.data());

            envp.push_back (nullptr);

            // Only async-signal-safe calls between fork and exec: the test has threads.
            process = ::fork();

            if (process == 0)
            {
                // The script must hear Ctrl+C as a user's shell would, whatever this test process (or an
                // earlier test in it) blocked or ignored: both are inherited across exec.
                sigset_t none;
                ::sigemptyset (&none);
                ::sigprocmask (SIG_SETMASK, &none, nullptr);
                struct sigaction byDefault {};
                byDefault.sa_handler = SIG_DFL;

                for (const int sig : { SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD })
                    ::sigaction (sig, &byDefault, nullptr);

                ::setsid();
                const int slave = ::open (terminal.c_str(), O_RDWR);   // becomes the controlling terminal

                if (slave < 0)
                    ::_exit (127);

                ::dup2 (slave, 0);
                ::dup2 (slave, 1);
                ::dup2 (slave, 2);
                ::close (master);
                ::execve ("/bin/bash", argv.data(), envp.data());
                ::_exit (127);
            }

            ::fcntl (master, F_SETFL, ::fcntl (master, F_GETFL) | O_NONBLOCK);
        }

        ~ScriptInTerminal()
        {
            // A script still running here failed its test; it is not left behind.
            if (process > 0 && ! exitCode)
            {
                ::kill (process, SIGTERM);

                if (! waitForExit (15000))
                {
                    ::kill (process, SIGKILL);
                    ::waitpid (process, nullptr, 0);
                }
            }

            if (master >= 0)
                ::close (master);
        }

        std::vector<std::string> variables() const
        {
            return { "HOME=" + home.getFolder().getFullPathName().toStdString(),
                     "XDG_CONFIG_HOME=" + config.getFolder().getFullPathName().toStdString(),
                     "XDG_RUNTIME_DIR=" + runtime.getFolder().getFullPathName().toStdString(),
                     "TAVRA_DNSSD_SERVICE_TYPE=" + serviceType.toStdString(),
                     "TAVRA_RUN_NO_BUILD=1",
                     "TAVRA_BUILD_DIR=" + buildFolder.getFullPathName().toStdString() };
        }

        bool started() const noexcept   { return process > 0 && master >= 0; }

        /** What the terminal showed so far. */
        const juce::String& output()
        {
            char buffer[4096];

            for (ssize_t n; (n = ::read (master, buffer, sizeof (buffer))) > 0;)
                shown += juce::String::fromUTF8 (buffer, (int) n);

            return shown;
        }

        /** Ctrl+C typed in the terminal. */
        void typeInterrupt() const     { const char interrupt = 3; (void) ! ::write (master, &interrupt, 1); }

        std::optional<int> waitForExit (int timeoutMs = waitLimitMs)
        {
            int status = 0;

            if (! exitCode && pumpMessagesUntil ([&] { output(); return ::waitpid (process, &status, WNOHANG) == process; }, timeoutMs))
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);

            return exitCode;
        }

        juce::String log (const juce::String& pattern) const
        {
            auto files = config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, pattern);
            files.sort();
            return files.isEmpty() ? juce::String() : files.getFirst().loadFileAsString();
        }

        juce::String serverLog() const      { return log ("MDM_Log_2*.txt"); }
        juce::String controlLog() const     { return log ("TAVRA_Log_2*.txt"); }

        /** The script and both programs up, the window bound. */
        bool waitUntilBound()
        {
            return pumpMessagesUntil ([&] { output(); return controlLog().contains ("Device bound:"); });
        }

        /** The display the script started for its programs (":N"), once it said so. */
        juce::String display()
        {
            const auto said = output().fromFirstOccurrenceOf ("virtual display ", false, false);
            return said.upToFirstOccurrenceOf (" ", false, false);
        }

        /** The "Windows" section of the state file; an empty one when the file has none. */
        juce::XmlElement savedWindows() const
        {
            const auto state = juce::parseXML (config.getChildFile ("Maronel/Tavra/state.xml"));
            const auto* windows = state != nullptr ? state->getChildByName ("Windows") : nullptr;
            return windows != nullptr ? *windows : juce::XmlElement ("Windows");
        }

        juce::File serverRecord() const
        {
            return runtime.getChildFile ("tavra-" + juce::String ((int) ::getuid())).getChildFile ("MaronelDeviceManager.server");
        }

        juce::String everything()
        {
            return "\nterminal:\n" + output() + "\nserver log:\n" + serverLog() + "\ncontrol log:\n" + controlLog();
        }

        TemporaryFolder home, config, runtime;
        const juce::String serviceType = makeUniqueServiceType ("_run");

    private:
        int master = -1;
        pid_t process = -1;
        std::optional<int> exitCode;
        juce::String shown;
    };

    /** The light/dark symbol clicked on the script's own display, as the user would; the window lights up. */
    bool switchToTheLightScheme (ScriptInTerminal& script)
    {
        ScopedEnvironmentVariable display ("DISPLAY", script.display());
        DisplayInput input;

        if (! input.isUsable())
            return false;

        std::optional<DisplayInput::Area> window;
        pumpMessagesUntil ([&] { window = input.findWindow ("TAVRA Control"); return window.has_value() && window->width >= 1200; });

        if (! window)
            return false;

        const auto brightness = [&]
        {
            const auto pixels = input.capture (*window, 20, 480 + WholeSystemRun::menuBarHeight, 180, 150);
            double sum = 0;

            for (auto p : pixels)
                sum += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);

            return pixels.empty() ? -1.0 : sum / (3.0 * (double) pixels.size());
        };

        const auto at = WholeSystemRun::onScreen (*window, lightDarkSymbol);
        input.click (at.x, at.y);
        return pumpMessagesUntil ([&] { return brightness() > 160.0; });
    }

    /** What both ways of stopping leave: the window state in the file, both programs ended in order. */
    void expectAnOrderlyEnd (ScriptInTerminal& script, const char* scheme)
    {
        const auto windows = script.savedWindows();
        EXPECT_EQ (windows.getStringAttribute ("theme"), juce::String (scheme)) << script.everything();

        const auto* main = windows.getChildByName ("MainWindow");
        ASSERT_NE (main, nullptr) << script.everything();
        EXPECT_TRUE (main->getBoolAttribute ("windowOpen")) << script.everything();
        EXPECT_GE (main->getIntAttribute ("windowWidth"), 1200) << script.everything();

        EXPECT_TRUE (script.controlLog().contains ("Shutdown")) << script.everything();
        EXPECT_TRUE (script.serverLog().trimEnd().endsWith ("Shutdown")) << script.everything();
        EXPECT_FALSE (script.serverRecord().exists()) << "a stale record of where the server listened" << script.everything();
        EXPECT_FALSE (script.output().contains ("killing it")) << script.everything();
    }
}

TEST (FirstSession, CtrlCInTheTerminalEndsTheScriptsProgramsInOrderAndTheWindowKeepsTheSchemeTheUserChose)
{
    ScriptInTerminal script;
    ASSERT_TRUE (script.started());
    ASSERT_TRUE (script.waitUntilBound()) << script.everything();
    ASSERT_TRUE (script.display().startsWithChar (':')) << script.everything();
    ASSERT_TRUE (switchToTheLightScheme (script)) << script.everything();

    script.typeInterrupt();
    EXPECT_EQ (script.waitForExit(), std::optional<int> (0)) << script.everything();
    expectAnOrderlyEnd (script, "light");
}

TEST (FirstSession, TheServersExitallEndsTheScriptWithTheWindowStateKept)
{
    ScriptInTerminal script;
    ASSERT_TRUE (script.started());
    ASSERT_TRUE (script.waitUntilBound()) << script.everything();

    std::vector<std::string> changes = script.variables();
    RunningProgram quitter ({ TAVRA_DEVICE_SERVER_PROGRAM, "exitall" }, changes);
    EXPECT_EQ (quitter.waitForExit(), std::optional<int> (0));

    EXPECT_EQ (script.waitForExit(), std::optional<int> (0)) << script.everything();
    expectAnOrderlyEnd (script, "dark");
}

/** The whole system on the test display, bound, with the main window raised. */
class FirstWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (run.display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";
        ASSERT_TRUE (run.startBound()) << run.serverLog() << "\n" << run.controlLog();
        const auto found = run.findMainWindow();
        ASSERT_TRUE (found.has_value()) << run.controlLog();
        window = *found;
        run.display.raise (window);
    }

    void TearDown() override
    {
        EXPECT_TRUE (run.quitControlWithExitAll()) << run.controlLog();
        EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
    }

    WholeSystemRun run;
    DisplayInput::Area window;
};

TEST_F (FirstWindow, CtrlShiftEOpensTheEqWindow)
{
    // Typed with the pointer over an empty part of the control bar: the display focuses what the pointer is over.
    const auto rest = WholeSystemRun::onScreen (window, { 450, 42 });
    run.display.moveTo (rest.x, rest.y);
    ASSERT_TRUE (run.display.pressKeys ("ctrl+shift+e"));

    EXPECT_TRUE (run.waitForWindow ("EQ").has_value()) << run.savePicture (window, "e2e-first-ctrl-shift-e") << run.controlLog();
}

TEST_F (FirstWindow, ASecondStartNamingFilesInVainShowsAnAlertNamingThemThatItsButtonCloses)
{
    TemporaryFolder files;
    ASSERT_TRUE (files.getChildFile ("folder.tpf").createDirectory());

    // A user's shell in that folder hands the names over as typed.
    auto changes = run.environment (run.quitterConfig);
    const auto command = "cd \"$0\" && exec \"$@\"";
    RunningProgram second ({ "/bin/sh", "-c", command, files.getFolder().getFullPathName().toStdString(), TAVRA_CONTROL_PROGRAM,
                             "missing.tpf", "folder.tpf" }, changes);
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0));

    const auto alert = run.waitForWindow ("PROFILES NOT IMPORTED");
    ASSERT_TRUE (alert.has_value()) << run.savePicture (window, "e2e-first-refusal") << run.controlLog();
    EXPECT_TRUE (run.controlLog().contains ("Profile not imported: " + files.getChildFile ("missing.tpf").getFullPathName()
                                            + ": there is no such file")) << run.controlLog();
    EXPECT_TRUE (run.controlLog().contains ("Profile not imported: " + files.getChildFile ("folder.tpf").getFullPathName()
                                            + ": it is a folder")) << run.controlLog();

    const auto buttons = run.findAlertButtons (*alert, 1);
    ASSERT_EQ (buttons.size(), 1u) << run.savePicture (*alert, "e2e-first-refusal-alert");
    run.display.click (buttons[0].x, buttons[0].y);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! run.display.findWindow ("PROFILES NOT IMPORTED").has_value(); }))
        << run.savePicture (*alert, "e2e-first-refusal-after-click");
}

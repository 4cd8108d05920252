#pragma once

#include "tests/support/RunningProgram.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/e2e/DisplayInput.h"
#include "tests/support/usb/EmulatedAudioBus.h"

#include "platform/usbaudio_sim/UsbAudioSimControl.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavra::test
{
    /** The whole system as a user runs it, in folders of its own: the device server `MaronelDeviceManager`
        with a TAVRA (simulated, or emulated on usbfs: see Link) and the control program `TAVRA Control` on
        the display, each program with a
        configuration folder of its own (so each log is its own), one home and run-time folder (so the
        simulated driver and the programs' single instances are this run's alone) and a DNS-SD service
        type of its own. Waits pump the message loop; a program still running at the end is killed, and
        a device still plugged is unplugged.
    */
    class WholeSystemRun
    {
    public:
        /** How the run's TAVRA reaches the device server. */
        enum class Link
        {
            simulatedDriver,    // the simulated driver, whose daemon the run's programs share
            usbfs               // the Linux driver library, to a TAVRA this process emulates on usbfs (every
                                // request a control transfer); the process runs under umockdev-wrapper, and
                                // the server reaches the bus through the preload library it inherits
        };

        explicit WholeSystemRun (Link link = Link::simulatedDriver);
        ~WholeSystemRun();

        /** False when the link cannot be made here (usbfs needs umockdev's preload library). */
        bool isUsable() const;

        /** "simulatedDriver", "usbfs": a link's name in a test's. */
        static std::string nameOf (Link);

        /** The environment changes a program of this run starts with (its own configuration folder). */
        std::vector<std::string> environment (const TemporaryFolder& config) const;

        /** The device server started and ready for devices (said in this start's own log). */
        bool startServer();

        /** A TAVRA plugged and initialised by the server (the next "Initialised device" line), with its
            meters silent: a window showing a quiet device stands still once drawn. Over usbfs it is at
            port `usbPort`.
        */
        bool plugTavra();

        /** Writes a level (0..65535) into every meter of the TAVRA's meter banks, as its signal would. */
        bool setMeterLevels (const std::function<int (int meter)>& levelOf) const;

        /** The TAVRA unplugged; it leaves the server's tree. */
        bool unplugTavra();

        /** The control program started and bound to the TAVRA ("Device bound:" in this start's own log),
            its main window on the display at its full size, drawn and standing still.
        */
        bool startControl();

        /** Server, TAVRA and control program, in that order. */
        bool startBound()    { return startServer() && plugTavra() && startControl(); }

        /** What startServer adds to the server's environment ("NAME=value"). */
        std::vector<std::string> getServerEnvironment() const;

        /** The server started as its systemd user unit runs it (systemd names the process it ran in
            SYSTEMD_EXEC_PID): it leaves the next start to the unit, which a test plays. */
        bool startServerAsTheUnitDoes();

        /** Runs a program of this run with its own configuration folder ("exitall" to either program). */
        RunningProgram runQuitter (const char* program, const TemporaryFolder& config) const;

        /** A window of the control program left at these bounds in its state file, as an earlier session
            left it ("MixerWindow"...): it opens there at the control program's next start.
        */
        void leaveWindowAt (const juce::String& windowState, juce::Rectangle<int> bounds) const;

        /** Ends the control program through "exitall"; true when both it and the quitter ended with 0. */
        bool quitControlWithExitAll();
        bool quitServerWithExitAll();

        /** The newest log a program wrote under a configuration folder ("TAVRA_Log_2*.txt", "MDM_Log_2*.txt"),
            leaving out the files named: those of earlier starts.
        */
        static juce::String newestLog (const TemporaryFolder& config, const juce::String& pattern,
                                       const juce::StringArray& leaveOut = {});

        /** The log of the latest start of each program (empty until it has written one). */
        juce::String serverLog() const;
        juce::String controlLog() const;

        /** Lines of the control program's log that report a fault (errors, failures, crashes, assertions). */
        juce::StringArray controlLogFaults() const;

        /** The TAVRA's request log without change-queue polling, one request a line. */
        juce::String requestLog() const;
        void clearRequestLog() const;

        /** The TAVRA's request log from the first line containing `pattern`, waited for; empty on time-out. */
        bool waitForRequest (const juce::String& pattern, int timeoutMs = waitLimitMs) const;

        /** A front-panel change at the TAVRA: a control set as the device itself sets it, with its change record. */
        bool setAtDevice (int entity, int selector, int channel, const std::string& hexBytes) const;

        /** A failure rule of the simulated driver at the TAVRA ("request direction=set status=stall count=1"),
            and every rule cleared.
        */
        bool failAtDevice (const std::string& rule) const;
        bool clearFailuresAtDevice() const;

        /** A control's bytes at the TAVRA, as hex; empty when it has no such control. */
        std::string getAtDevice (int entity, int selector, int channel) const;

        /** A control's bytes at the TAVRA waited for: a write it took, not one it logged and refused. */
        bool waitForAtDevice (int entity, int selector, int channel, const std::string& hexBytes, int timeoutMs = waitLimitMs) const;

        /** The control program's main window as the X server has it at its full size, waited for. */
        std::optional<DisplayInput::Area> findMainWindow (int timeoutMs = waitLimitMs) const;

        /** Waits until a part of the window (relative to it; empty for all of it) shows the same picture
            over four looks 50 ms apart: what the program draws has settled.
        */
        bool waitForStillPicture (const DisplayInput::Area& window, juce::Rectangle<int> area = {},
                                  int timeoutMs = waitLimitMs) const;

        /** The window of that title once it stands still at one size, waited for (a window is mapped
            before it takes its size).
        */
        std::optional<DisplayInput::Area> waitForWindow (const std::string& title, int timeoutMs = waitLimitMs) const;

        /** The centres of an alert's last `count` buttons on the screen, top to bottom, read from its
            picture: a button is a band of rows crossed by a run of one colour, not the alert's own, at
            least 40 px long and short of the alert's width (the pill's fill; the name editor above the buttons is such a band too).
            Waited for (the window may not be drawn yet); empty when the picture has fewer bands in time.
        */
        std::vector<juce::Point<int>> findAlertButtons (const DisplayInput::Area& alert, int count, int timeoutMs = waitLimitMs) const;

        /** Writes the window's picture into the current folder (for a failure's message); its path. */
        juce::String savePicture (const DisplayInput::Area& window, const juce::String& name) const;

        /** A point of the main window's content (below its menu bar) on the screen. */
        static juce::Point<int> onScreen (const DisplayInput::Area& window, juce::Point<int> inContent);

        // The main window's menu bar, above its content.
        static constexpr int menuBarHeight = 23;

        /** The outside peers beside the device, for the server's next start: its SoundID listener announced
            under this run's own service type (SoundID Reference finds it there), the fake EuCon library
            loaded, whose surface the test moves through `surface`, and renderers browsed for under this
            run's own service type, connected to at the port given (a fake renderer's; 0: the renderer's own).
        */
        void addPeers (int rendererPort = 0);

        /** A request to the fake EuCon library in the server ("registered", "fader channel_0 -10"): its
            one-line answer, empty while the server has none loaded or gave no answer in time.
        */
        std::string surface (const std::string& request) const;

        /** The server's EuCon node registered with the surface's library. */
        bool waitForSurfaceNode (int timeoutMs = waitLimitMs) const;

        /** Added to the device server's environment when it starts (its desktop's session bus...), after
            what its link needs.
        */
        std::vector<std::string> serverEnvironment;

        static constexpr const char* usbPort = "1-2";

        /** The device server's exit status when it ends because its TAVRA left: its systemd user unit starts it
            again while one of the maker's devices is plugged; every other end is 0. */
        static constexpr int serverEndedForItsDeviceStatus = 75;

        DisplayInput display;
        TemporaryFolder home, runtime, serverConfig, controlConfig, quitterConfig;
        const juce::String serviceType, soundIdServiceType, rendererServiceType;
        const std::string simulatorSocket, surfaceSocket;
        const usbaudiosim::Control simulator;
        const Link link;
        std::string tavra;      // the TAVRA's instance id at its machine

        /** Over usbfs: the emulated bus, made before the server starts (the server finds it through the
            environment it inherits), and the TAVRA on it. */
        std::unique_ptr<EmulatedAudioBus> usbBus;
        std::shared_ptr<EmulatedUsbAudioDevice> usbTavra;

        RunningProgram server, control;

    private:
        /** A simulator command for the TAVRA ("<name> <instance id> <rest>"), at the machine that has it. */
        usbaudiosim::Reply tavraCommand (const std::string& name, const std::string& rest = {}) const;

        std::vector<juce::Point<int>> alertButtonsNow (const DisplayInput::Area& alert, int count) const;

        juce::StringArray serverLogsBefore, controlLogsBefore;

        JUCE_DECLARE_NON_COPYABLE (WholeSystemRun)
    };

    /** A link as a test's parameter prints it: by its name. */
    inline void PrintTo (WholeSystemRun::Link link, std::ostream* out)     { *out << WholeSystemRun::nameOf (link); }
}

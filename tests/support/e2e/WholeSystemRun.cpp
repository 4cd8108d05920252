/*
 * Runs the device server and the control program as processes of their own against a simulated or
 * emulated TAVRA, and judges them by their logs, by the requests the device received and by the
 * pixels on the display. Folders, sockets and service types made for the run reach the programs
 * through environment variables. addPeers() must come before a server start, as it only adds to
 * the environment handed over there. plugTavra() waits for a line in the server's log and
 * startControl() for a bound device, so the usual order is server, device, control program.
 * Waiting is done by pumping messages until a condition holds or time runs out.
 */
#include "tests/support/e2e/WholeSystemRun.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/network/TestNetwork.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstring>
#include <csignal>
#include <iostream>
#include <map>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavra::test
{
    namespace
    {
        /** The names of the logs a program has written under a configuration folder. */
        juce::StringArray logFiles (const TemporaryFolder& config, const juce::String& pattern)
        {
            juce::StringArray names;

            for (const auto& file : config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, pattern))
                names.add (file.getFileName());

            return names;
        }

        // Counts matches that do not overlap, going on behind each one. plugTavra() compares two
        // such counts to tell a new log line from older equal ones.
        int countOf (const juce::String& text, const juce::String& pattern)
        {
            int count = 0;

            for (int at = text.indexOf (pattern); at >= 0; at = text.indexOf (at + pattern.length(), pattern))
                ++count;

            return count;
        }

        const juce::String serverLogPattern ("MDM_Log_2*.txt"), controlLogPattern ("TAVRA_Log_2*.txt");

        // The TAVRA's meter banks in its memory (entity, address, levels of 16 bits): the outputs before
        // and after their processing, and the mixer's two.
        struct MeterBank
        {
            int entity, address, levels;
        };

        // The address selects a bank and is not a byte offset: entity 71 has 24 levels at address
        // 0 and another 6 at address 1.
        const MeterBank meterBanks[] { { 14, 0, 16 }, { 15, 0, 16 }, { 71, 0, 24 }, { 71, 1, 6 } };

        // The main window's content is never narrower than this; the first window mapped is a small one.
        constexpr int mainWindowMinimumWidth = 1200;

        /** Kills every process whose environment holds that variable ("NAME=value"): what the run's programs
            started in turn (a control program the server opened, a quitter), which no test holds. A window
            left on the display would take the next test's clicks.
        */
        void killProcessesWith (const std::string& variable)
        {
            for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
            {
                // Entries of /proc that are not processes have names without a leading number,
                // which read as 0 and are passed over below.
                const auto pid = entry.getFileName().getIntValue();

                // This process is left out, or a test carrying the variable itself would kill its
                // own run.
                if (pid <= 0 || pid == (int) ::getpid())
                    continue;

                juce::MemoryBlock environment;

                // A process may have ended since the listing, or belong to another user; its
                // environment cannot be read and it is skipped.
                if (! entry.getChildFile ("environ").loadFileAsData (environment))
                    continue;

                // Its variables, each ended by a NUL: one of them is the variable when NUL-framed.
                const auto variables = std::string (1, '\0') + std::string (static_cast<const char*> (environment.getData()), environment.getSize());

                // The NUL on both sides makes the match exact: "A=1" is found neither in "A=12"
                // nor in "BA=1". The NUL put in front of the block lets the first variable match
                // too.
                if (variables.find (std::string (1, '\0') + variable + '\0') != std::string::npos)
                    ::kill (pid, SIGKILL);
            }
        }
    }

    // The socket paths come from the runtime folder, and the simulator is opened on one of them.
    // Members are initialised in the order of their declaration, so the class has to declare
    // runtime, simulatorSocket and simulator in that order. Without umockdev's library the bus
    // stays null, and isUsable() then says no for usbfs.
    WholeSystemRun::WholeSystemRun (Link linkToUse)
        : serviceType (makeUniqueServiceType ("_e2e")),
          soundIdServiceType (makeUniqueServiceType ("_sid")),
          rendererServiceType (makeUniqueServiceType ("_dlb")),
          simulatorSocket (runtime.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString()),
          surfaceSocket (runtime.getChildFile ("eucon.sock").getFullPathName().toStdString()),
          simulator (usbaudiosim::Control::overSocket (simulatorSocket)),
          link (linkToUse)
    {
        // The bus's sysfs and events reach programs, this one too, only through umockdev's preload library.
        if (link == Link::usbfs && EmulatedUsbBus::isAvailable())
            usbBus = std::make_unique<EmulatedAudioBus>();
    }

    WholeSystemRun::~WholeSystemRun()
    {
        // Over usbfs the programs go before the device the server holds, which the bus takes off after them.
        if (usbBus == nullptr && ! tavra.empty())
            simulator.unplug (tavra);

        // The control program is let go before the server it is connected to.
        control = {};
        server = {};
        // Comes after the programs held here. environment() gives this variable to each program of
        // the run, and they hand it on to what they start, so the run's own service type picks out
        // its leftovers.
        killProcessesWith ("TAVRA_DNSSD_SERVICE_TYPE=" + serviceType.toStdString());
    }

    bool WholeSystemRun::isUsable() const
    {
        return link == Link::simulatedDriver || (usbBus != nullptr && usbBus->isUsable());
    }

    std::string WholeSystemRun::nameOf (Link l)
    {
        return l == Link::usbfs ? "usbfs" : "simulatedDriver";
    }

    // The programs share the home and runtime folders, while the configuration folder is the
    // caller's choice. That keeps the logs of server and control program apart, which newestLog()
    // relies on.
    std::vector<std::string> WholeSystemRun::environment (const TemporaryFolder& config) const
    {
        return { "HOME=" + home.getFolder().getFullPathName().toStdString(),
                 "XDG_CONFIG_HOME=" + config.getFolder().getFullPathName().toStdString(),
                 "XDG_RUNTIME_DIR=" + runtime.getFolder().getFullPathName().toStdString(),
                 "TAVRA_DNSSD_SERVICE_TYPE=" + serviceType.toStdString(),
                 "TAVRA_USBAUDIO_SIM_SOCKET=" + simulatorSocket };
    }

    std::vector<std::string> WholeSystemRun::getServerEnvironment() const
    {
        auto changes = environment (serverConfig);

        if (link == Link::usbfs)
            changes.push_back ("TAVRA_USB_DRIVER=usb");

        changes.insert (changes.end(), serverEnvironment.begin(), serverEnvironment.end());
        return changes;
    }

    bool WholeSystemRun::startServer()
    {
        // Noted before the start, so that serverLog() leaves out the logs of earlier servers.
        // Otherwise a line in an old log would end the wait below at once.
        serverLogsBefore = logFiles (serverConfig, serverLogPattern);
        server = RunningProgram ({ TAVRA_DEVICE_SERVER_PROGRAM }, getServerEnvironment());
        return server.started() && pumpMessagesUntil ([this] { return serverLog().contains ("Num Connected Devices"); });
    }

    bool WholeSystemRun::startServerAsTheUnitDoes()
    {
        serverLogsBefore = logFiles (serverConfig, serverLogPattern);
        // The shell puts its own process id into the variable and then becomes the server through
        // exec, which keeps the id. The server thus finds its own id there, as under systemd. The
        // program's path is the argument after the script, which the shell sees as $0.
        server = RunningProgram ({ "/bin/sh", "-c", "SYSTEMD_EXEC_PID=$$ exec \"$0\"", TAVRA_DEVICE_SERVER_PROGRAM }, getServerEnvironment());
        return server.started() && pumpMessagesUntil ([this] { return serverLog().contains ("Num Connected Devices"); });
    }

    // Takes effect at the next server start; a server already running keeps the environment it was
    // given. A port of 0 or less leaves the renderer's port variable unset.
    void WholeSystemRun::addPeers (int rendererPort)
    {
        serverEnvironment.push_back ("TAVRA_SOUNDID_SERVICE_TYPE=" + soundIdServiceType.toStdString());
        serverEnvironment.push_back ("TAVRA_RENDERER_SERVICE_TYPE=" + rendererServiceType.toStdString());

        if (rendererPort > 0)
            serverEnvironment.push_back ("TAVRA_RENDERER_PORT=" + std::to_string (rendererPort));

        // Joined by the compiler, so the macro has to be a string literal.
        serverEnvironment.push_back ("TAVRA_EUCON_LIBRARY=" TAVRA_E2E_EUCON_LIBRARY);
        serverEnvironment.push_back ("TAVRA_E2E_EUCON_SOCKET=" + surfaceSocket);
    }

    // Sends one request line to the surface's socket over a connection of its own and gives the
    // reply without its line end. The result is empty when the path is too long, nobody listens or
    // no answer comes, so a caller can simply ask again.
    std::string WholeSystemRun::surface (const std::string& request) const
    {
        sockaddr_un address {};

        // The path needs room for its closing NUL too, so a path as long as the field is already
        // too long.
        if (surfaceSocket.size() >= sizeof (address.sun_path))
            return {};

        address.sun_family = AF_UNIX;
        std::strcpy (address.sun_path, surfaceSocket.c_str());
        const int s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Limits each read, so a server that accepts but never answers cannot hang the test. Only
        // whole seconds of the limit count.
        const timeval limit { waitLimitMs / 1000, 0 };
        std::string reply;

        if (s >= 0 && ::setsockopt (s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit)) == 0
             && ::connect (s, (const sockaddr*) &address, sizeof (address)) == 0)
        {
            // The other side collects bytes until a line end and would not answer without one.
            const auto line = request + "\n";

            if (::write (s, line.data(), line.size()) == (ssize_t) line.size())
            {
                char c = 0;

                // Ends at the line end, at a closed connection or at the time limit, whichever
                // comes first.
                while (::read (s, &c, 1) == 1 && c != '\n')
                    reply += c;
            }
        }

        if (s >= 0)
            ::close (s);

        return reply;
    }

    bool WholeSystemRun::waitForSurfaceNode (int timeoutMs) const
    {
        // Before the server has opened the socket the reply is empty, which counts as not yet
        // registered, so this may be called right after the start.
        return pumpMessagesUntil ([this] { return surface ("registered") == "1"; }, timeoutMs);
    }

    bool WholeSystemRun::plugTavra()
    {
        // Counted before plugging in: after a second plug the log still holds the line of the
        // first, so only a higher count shows that this device was initialised.
        const auto initialisedBefore = countOf (serverLog(), "Initialised device");

        if (usbBus != nullptr)
        {
            usbTavra = usbBus->plug (usbPort, {});
            tavra = usbTavra != nullptr ? usbTavra->getInstanceId() : std::string();
        }
        else
        {
            tavra = simulator.plug ("tavra");
        }

        // The levels are set to zero only once the server has initialised the device, so a test
        // starts with its meters at rest. An empty id, from a failed plug, ends the chain at once.
        return ! tavra.empty()
            && pumpMessagesUntil ([&] { return countOf (serverLog(), "Initialised device") > initialisedBefore; })
            && setMeterLevels ([] (int) { return 0; });
    }

    // Writes the levels of every bank into the device's memory. The function is asked with the
    // index inside a bank, which starts again at 0 for each, so meter 0 is set in all four banks.
    bool WholeSystemRun::setMeterLevels (const std::function<int (int meter)>& levelOf) const
    {
        bool written = ! tavra.empty();

        for (const auto& bank : meterBanks)
        {
            juce::String hex;

            for (int m = 0; m < bank.levels; ++m)
            {
                // Limited to what 16 bits hold: -5 becomes 0 and 70000 becomes 65535.
                const auto level = juce::jlimit (0, 65535, levelOf (m));
                // Low byte first, two hex digits each: level 300 is 0x012c and is written as
                // "2c01".
                hex << juce::String::toHexString (level & 0xff).paddedLeft ('0', 2)
                    << juce::String::toHexString (level >> 8).paddedLeft ('0', 2);
            }

            // The command stands before the && so that the remaining banks are still written after
            // one has failed; the result stays false.
            written = tavraCommand ("set-mem", std::to_string (bank.entity) + " " + std::to_string (bank.address) + " "
                                               + hex.toStdString()).ok && written;
        }

        return written;
    }

    bool WholeSystemRun::unplugTavra()
    {
        // The id is cleared before unplugging, so the calls that check for a device see none from
        // here on, and a second unplug gives false.
        const auto plugged = std::exchange (tavra, {});

        if (auto device = std::exchange (usbTavra, {}))
        {
            device->unplug();
            return true;
        }

        return ! plugged.empty() && simulator.unplug (plugged);
    }

    bool WholeSystemRun::startControl()
    {
        // Same as for the server: logs of earlier control programs must not answer the wait for
        // the binding.
        controlLogsBefore = logFiles (controlConfig, controlLogPattern);
        control = RunningProgram ({ TAVRA_CONTROL_PROGRAM }, environment (controlConfig));

        if (! control.started() || ! pumpMessagesUntil ([this] { return controlLog().contains ("Device bound:"); }))
            return false;

        // The window fills in over a few frames after the binding.
        const auto window = findMainWindow();
        return window.has_value() && waitForStillPicture (*window);
    }

    // Compares captures taken at least 50 ms apart and calls the picture still after four equal
    // comparisons in a row, so for about 200 ms. An empty area stands for the whole window. Pixels
    // that changed are gathered into one rectangle, which tells in the error output what kept
    // moving.
    bool WholeSystemRun::waitForStillPicture (const DisplayInput::Area& window, juce::Rectangle<int> area, int timeoutMs) const
    {
        if (area.isEmpty())
            area = { 0, 0, window.width, window.height };

        const auto look = [&] { return display.capture (window, area.getX(), area.getY(), area.getWidth(), area.getHeight()); };
        auto last = look();
        int stillFor = 0;

        juce::Rectangle<int> moving;

        const auto settled = pumpMessagesUntil ([&]
        {
            juce::Thread::sleep (50);
            auto now = look();
            // One differing capture starts the count again from zero.
            stillFor = now == last ? stillFor + 1 : 0;

            // Pixels can only be compared by index when both captures have the same size. The
            // index turns into a position by the area's width: with a width of 100, pixel 250 is
            // column 50 of row 2, to which the area's own corner is added.
            if (stillFor == 0 && now.size() == last.size())
                for (size_t i = 0; i < now.size(); ++i)
                    if (now[i] != last[i])
                        moving = moving.getUnion ({ area.getX() + (int) i % area.getWidth(), area.getY() + (int) i / area.getWidth(), 1, 1 });

            last = std::move (now);
            return stillFor >= 4;
        }, timeoutMs);

        // Saves a picture only when time ran out, so that a failed run leaves something to look
        // at.
        if (! settled)
            std::cerr << "the window's picture kept changing in " << moving.toString() << " (of " << area.toString() << "): "
                      << savePicture (window, "e2e-unsettled-window") << "\n";

        return settled;
    }

    // Starts a second copy of a program whose only argument tells the running one to exit. The
    // caller has to wait for both.
    RunningProgram WholeSystemRun::runQuitter (const char* program, const TemporaryFolder& config) const
    {
        return RunningProgram ({ program, "exitall" }, environment (config));
    }

    // Writes a state file holding nothing but this window's bounds into the control program's
    // configuration folder. It replaces the whole file, so any other state kept there is lost.
    void WholeSystemRun::leaveWindowAt (const juce::String& windowState, juce::Rectangle<int> bounds) const
    {
        juce::ValueTree windows ("Windows");
        windows.appendChild (juce::ValueTree (windowState, { { "windowX", bounds.getX() }, { "windowY", bounds.getY() },
                                                             { "windowWidth", bounds.getWidth() }, { "windowHeight", bounds.getHeight() } }),
                             nullptr);
        juce::ValueTree state ("Tavra");
        state.appendChild (windows, nullptr);

        const auto file = controlConfig.getFolder().getChildFile ("Maronel/Tavra/state.xml");
        // The text can only be written once the folder exists, and a fresh configuration folder
        // does not have it yet.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (state.toXmlString());
    }

    bool WholeSystemRun::quitControlWithExitAll()
    {
        // The quitter gets a folder of its own, so that a log it writes cannot become the newest
        // one that controlLog() reads.
        auto quitter = runQuitter (TAVRA_CONTROL_PROGRAM, quitterConfig);
        // Both have to end with exit code 0. An empty result is not equal to 0, so a program
        // without an exit code makes this false as well.
        return quitter.waitForExit() == std::optional<int> (0) && control.waitForExit() == std::optional<int> (0);
    }

    bool WholeSystemRun::quitServerWithExitAll()
    {
        auto quitter = runQuitter (TAVRA_DEVICE_SERVER_PROGRAM, serverConfig);
        return quitter.waitForExit() == std::optional<int> (0) && server.waitForExit() == std::optional<int> (0);
    }

    // Reads the whole newest log on each call, leaving out the given names. Without a log yet the
    // text is empty, so a wait for a line in it simply goes on.
    juce::String WholeSystemRun::newestLog (const TemporaryFolder& config, const juce::String& pattern, const juce::StringArray& leaveOut)
    {
        // By time, not name: a second log of the same second is named "... (2).txt", which sorts first.
        juce::File newest;

        for (const auto& file : config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, pattern))
            if (! leaveOut.contains (file.getFileName())
                 && (newest == juce::File() || file.getLastModificationTime() > newest.getLastModificationTime()))
                newest = file;

        return newest == juce::File() ? juce::String() : newest.loadFileAsString();
    }

    juce::String WholeSystemRun::serverLog() const    { return newestLog (serverConfig, serverLogPattern, serverLogsBefore); }
    juce::String WholeSystemRun::controlLog() const   { return newestLog (controlConfig, controlLogPattern, controlLogsBefore); }

    // Collects the lines that contain one of the words in any case and also inside longer words,
    // so "Failed" and "errors" count too.
    juce::StringArray WholeSystemRun::controlLogFaults() const
    {
        juce::StringArray faults;

        for (const auto& line : juce::StringArray::fromLines (controlLog()))
            for (auto word : { "error", "fail", "crash", "exception", "assert" })
                if (line.containsIgnoreCase (word))
                {
                    // Leaving the inner loop keeps a line with two of the words, such as "failed
                    // with error", from being listed twice.
                    faults.add (line);
                    break;
                }

        return faults;
    }

    juce::String WholeSystemRun::requestLog() const
    {
        // Polling reads are left out, so the log shows the other requests a test is after.
        return tavra.empty() ? juce::String() : juce::String (tavraCommand ("log", "--no-polling").text);
    }

    void WholeSystemRun::clearRequestLog() const
    {
        if (! tavra.empty())
            tavraCommand ("clear-log");
    }

    // Looks through everything since the last clearRequestLog(), so clear the log before the
    // action under test, or an earlier request of the same form ends the wait.
    bool WholeSystemRun::waitForRequest (const juce::String& pattern, int timeoutMs) const
    {
        return pumpMessagesUntil ([&] { return requestLog().contains (pattern); }, timeoutMs);
    }

    bool WholeSystemRun::setAtDevice (int entity, int selector, int channel, const std::string& hexBytes) const
    {
        return ! tavra.empty()
            && tavraCommand ("set", std::to_string (entity) + " " + std::to_string (selector) + " " + std::to_string (channel)
                                    + " " + hexBytes).ok;
    }

    bool WholeSystemRun::failAtDevice (const std::string& rule) const
    {
        return ! tavra.empty() && tavraCommand ("fail", rule).ok;
    }

    bool WholeSystemRun::clearFailuresAtDevice() const
    {
        return ! tavra.empty() && tavraCommand ("clear-failures").ok;
    }

    // An empty text means no device or a failed command.
    std::string WholeSystemRun::getAtDevice (int entity, int selector, int channel) const
    {
        if (tavra.empty())
            return {};

        const auto result = tavraCommand ("get", std::to_string (entity) + " " + std::to_string (selector) + " " + std::to_string (channel));
        return result.ok ? std::string (result.text) : std::string();
    }

    bool WholeSystemRun::waitForAtDevice (int entity, int selector, int channel, const std::string& hexBytes, int timeoutMs) const
    {
        // The texts are compared character by character, so the bytes have to be written just as
        // the device's reply writes them.
        return pumpMessagesUntil ([&] { return getAtDevice (entity, selector, channel) == hexBytes; }, timeoutMs);
    }

    // Puts the device's id behind the command's name, so "get" with "14 1 0" becomes "get", the
    // id, then "14 1 0". The command goes to the emulated bus's machine over usbfs and to the
    // simulator's socket otherwise. The id has to be set, which the callers check.
    usbaudiosim::Reply WholeSystemRun::tavraCommand (const std::string& name, const std::string& rest) const
    {
        const auto command = name + " " + tavra + (rest.empty() ? std::string() : " " + rest);
        return usbBus != nullptr ? usbBus->getMachine().execute (command) : simulator.execute (command);
    }

    // Looks again until the window has its full width, since the small window mapped first bears
    // the same title. A window that is still narrow when time runs out counts as not found.
    std::optional<DisplayInput::Area> WholeSystemRun::findMainWindow (int timeoutMs) const
    {
        std::optional<DisplayInput::Area> window;
        const auto fullSize = [&] { return window.has_value() && window->width >= mainWindowMinimumWidth; };
        pumpMessagesUntil ([&] { window = display.findWindow ("TAVRA Control"); return fullSize(); }, timeoutMs);
        return fullSize() ? window : std::nullopt;
    }

    // Waits for a window to keep its identity and size over three repeated looks and then for its
    // picture to settle. A changed position does not matter.
    std::optional<DisplayInput::Area> WholeSystemRun::waitForWindow (const std::string& title, int timeoutMs) const
    {
        std::optional<DisplayInput::Area> window;
        int stillFor = 0;

        pumpMessagesUntil ([&]
        {
            const auto now = display.findWindow (title);
            // A window that was closed and opened again under the same title has another id and
            // starts the count afresh.
            const auto same = now && window && now->window == window->window && now->width == window->width && now->height == window->height;
            stillFor = same ? stillFor + 1 : 0;
            window = now;
            // The wait for the picture has the full time limit of its own, so the whole call can
            // last longer than timeoutMs.
            return window && stillFor >= 3 && waitForStillPicture (*window, {}, timeoutMs);
        }, timeoutMs);

        // Judged by the count of looks alone: a window that stands but whose picture never settled
        // is still returned.
        return stillFor >= 3 ? window : std::nullopt;
    }

    std::vector<juce::Point<int>> WholeSystemRun::findAlertButtons (const DisplayInput::Area& alert, int count, int timeoutMs) const
    {
        // A window mapped a moment ago may not have been drawn yet, nor have taken its full size: a loaded
        // machine can show an alert standing still at the size of its text alone before its buttons come.
        std::vector<juce::Point<int>> centres;
        pumpMessagesUntil ([&]
        {
            // The area is asked for anew at each try because the alert may have grown since; the
            // one handed in serves only when the window is not viewable.
            centres = alertButtonsNow (display.areaOf (alert.window).value_or (alert), count);
            return (int) centres.size() == count;
        }, timeoutMs);
        return centres;
    }

    // Finds buttons by their look. The commonest colour is taken as the background, and each row
    // gives its longest run of one other colour. Rows with a long enough run are joined into
    // bands, and the lowest ones are taken as the buttons, so the buttons have to stand one above
    // another, below the text. Gives exactly the wanted number of centres or none, which lets
    // findAlertButtons() repeat it until the alert is drawn.
    std::vector<juce::Point<int>> WholeSystemRun::alertButtonsNow (const DisplayInput::Area& alert, int count) const
    {
        const auto pixels = display.capture (alert);

        if (pixels.empty())
            return {};

        std::map<std::uint32_t, int> uses;

        // Every seventh pixel is enough to find the commonest colour and keeps the count quick.
        for (size_t i = 0; i < pixels.size(); i += 7)
            ++uses[pixels[i]];

        const auto background = std::max_element (uses.begin(), uses.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first;

        struct Band { int top, bottom, centreX; };
        std::vector<Band> bands;
        // Runs under 40 pixels, such as the strokes of letters, are no button. Gaps of up to 16
        // rows inside a button, where its label breaks the run, do not split it.
        constexpr int minimumRun = 40, largestGap = 16;

        for (int y = 0; y < alert.height; ++y)
        {
            const auto* row = pixels.data() + (size_t) y * (size_t) alert.width;
            int longest = 0, longestStart = 0;

            for (int x = 0; x < alert.width;)
            {
                int end = x + 1;

                while (end < alert.width && row[end] == row[x])
                    ++end;

                // Only a longer run replaces the one found, so of two equal ones the left counts.
                if (row[x] != background && end - x > longest)
                    longest = end - x, longestStart = x;

                x = end;
            }

            // A frame's edge spans the whole row.
            if (longest < minimumRun || longest > alert.width * 9 / 10)
                continue;

            // With rows 100 to 110 and 120 to 130 the gap is 10, so they form one band from 100 to
            // 130 with its centre at 115. The horizontal centre stays that of the band's first
            // row.
            if (! bands.empty() && y - bands.back().bottom <= largestGap)
                bands.back().bottom = y;
            else
                bands.push_back ({ y, y, longestStart + longest / 2 });
        }

        // Too few bands mean that the alert is not fully drawn yet.
        if ((int) bands.size() < count)
            return {};

        std::vector<juce::Point<int>> centres;

        // Taken from the end, so bands higher up, such as an icon, are left out; the centres come
        // in order from top to bottom, in screen coordinates.
        for (auto band = bands.end() - count; band != bands.end(); ++band)
            centres.push_back ({ alert.x + band->centreX, alert.y + (band->top + band->bottom) / 2 });

        return centres;
    }

    // Saves the window as a PNG in the working directory and returns its path, or a note in
    // brackets when nothing could be captured, so the result can go straight into a message.
    juce::String WholeSystemRun::savePicture (const DisplayInput::Area& window, const juce::String& name) const
    {
        const auto pixels = display.capture (window);

        if (pixels.empty())
            return "(no picture)";

        juce::Image image (juce::Image::RGB, window.width, window.height, false);

        // Captured pixels have no alpha, so full opacity is added to each.
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | pixels[(size_t) (y * window.width + x)])));

        auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name + ".png");
        // A JUCE file stream appends to an existing file, so an older picture of that name has to
        // go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file.getFullPathName();
    }

    // Turns a point in the window's content into screen coordinates; the content begins below the
    // menu bar. With the window at (100, 50), the point (10, 20) lies at x 110 and at y 70 plus
    // the bar's height.
    juce::Point<int> WholeSystemRun::onScreen (const DisplayInput::Area& window, juce::Point<int> inContent)
    {
        return { window.x + inContent.x, window.y + menuBarHeight + inContent.y };
    }
}

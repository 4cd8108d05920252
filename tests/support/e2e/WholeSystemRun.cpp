#include "tests/support/e2e/WholeSystemRun.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/network/TestNetwork.h"

#include <iostream>

namespace tavra::test
{
    namespace
    {
        /** The newest log of a program under its configuration folder. */
        juce::String newestLog (const TemporaryFolder& config, const juce::String& pattern)
        {
            auto files = config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, pattern);
            files.sort();
            return files.isEmpty() ? juce::String() : files.getLast().loadFileAsString();
        }

        int countOf (const juce::String& text, const juce::String& pattern)
        {
            int count = 0;

            for (int at = text.indexOf (pattern); at >= 0; at = text.indexOf (at + pattern.length(), pattern))
                ++count;

            return count;
        }
    }

    WholeSystemRun::WholeSystemRun()
        : serviceType (makeUniqueServiceType ("_e2e")),
          simulatorSocket (runtime.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString()),
          simulator (usbaudiosim::Control::overSocket (simulatorSocket))
    {
    }

    WholeSystemRun::~WholeSystemRun()
    {
        if (! tavra.empty())
            simulator.unplug (tavra);
    }

    std::vector<std::string> WholeSystemRun::environment (const TemporaryFolder& config) const
    {
        return { "HOME=" + home.getFolder().getFullPathName().toStdString(),
                 "XDG_CONFIG_HOME=" + config.getFolder().getFullPathName().toStdString(),
                 "XDG_RUNTIME_DIR=" + runtime.getFolder().getFullPathName().toStdString(),
                 "TAVRA_DNSSD_SERVICE_TYPE=" + serviceType.toStdString(),
                 "TAVRA_USBAUDIO_SIM_SOCKET=" + simulatorSocket };
    }

    bool WholeSystemRun::startServer()
    {
        server = RunningProgram ({ TAVRA_DEVICE_SERVER_PROGRAM }, environment (serverConfig));
        return server.started() && pumpMessagesUntil ([this] { return serverLog().contains ("Num Connected Devices"); });
    }

    bool WholeSystemRun::plugTavra()
    {
        const auto initialisedBefore = countOf (serverLog(), "Initialised device");
        tavra = simulator.plug ("tavra");

        return ! tavra.empty()
            && pumpMessagesUntil ([&] { return countOf (serverLog(), "Initialised device") > initialisedBefore; });
    }

    bool WholeSystemRun::unplugTavra()
    {
        const auto plugged = std::exchange (tavra, {});
        return ! plugged.empty() && simulator.unplug (plugged);
    }

    bool WholeSystemRun::startControl()
    {
        control = RunningProgram ({ TAVRA_CONTROL_PROGRAM }, environment (controlConfig));

        if (! control.started() || ! pumpMessagesUntil ([this] { return controlLog().contains ("Device bound:"); }))
            return false;

        // The window fills in over a few frames after the binding.
        const auto window = findMainWindow();
        return window.has_value() && waitForStillPicture (*window);
    }

    bool WholeSystemRun::waitForStillPicture (const DisplayInput::Area& window, juce::Rectangle<int> area) const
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
            stillFor = now == last ? stillFor + 1 : 0;

            if (stillFor == 0 && now.size() == last.size())
                for (size_t i = 0; i < now.size(); ++i)
                    if (now[i] != last[i])
                        moving = moving.getUnion ({ area.getX() + (int) i % area.getWidth(), area.getY() + (int) i / area.getWidth(), 1, 1 });

            last = std::move (now);
            return stillFor >= 4;
        });

        if (! settled)
            std::cerr << "the window's picture kept changing in " << moving.toString() << " (of " << area.toString() << "): "
                      << savePicture (window, "e2e-unsettled-window") << "\n";

        return settled;
    }

    RunningProgram WholeSystemRun::runQuitter (const char* program, const TemporaryFolder& config) const
    {
        return RunningProgram ({ program, "exitall" }, environment (config));
    }

    bool WholeSystemRun::quitControlWithExitAll()
    {
        auto quitter = runQuitter (TAVRA_CONTROL_PROGRAM, quitterConfig);
        return quitter.waitForExit() == std::optional<int> (0) && control.waitForExit() == std::optional<int> (0);
    }

    bool WholeSystemRun::quitServerWithExitAll()
    {
        auto quitter = runQuitter (TAVRA_DEVICE_SERVER_PROGRAM, serverConfig);
        return quitter.waitForExit() == std::optional<int> (0) && server.waitForExit() == std::optional<int> (0);
    }

    juce::String WholeSystemRun::serverLog() const    { return newestLog (serverConfig, "MDM_Log_2*.txt"); }
    juce::String WholeSystemRun::controlLog() const   { return newestLog (controlConfig, "TAVRA_Log_2*.txt"); }

    juce::StringArray WholeSystemRun::controlLogFaults() const
    {
        juce::StringArray faults;

        for (const auto& line : juce::StringArray::fromLines (controlLog()))
            for (auto word : { "error", "fail", "crash", "exception", "assert" })
                if (line.containsIgnoreCase (word))
                {
                    faults.add (line);
                    break;
                }

        return faults;
    }

    juce::String WholeSystemRun::requestLog() const
    {
        return tavra.empty() ? juce::String() : juce::String (simulator.execute ("log " + tavra + " --no-polling").text);
    }

    void WholeSystemRun::clearRequestLog() const
    {
        if (! tavra.empty())
            simulator.execute ("clear-log " + tavra);
    }

    bool WholeSystemRun::waitForRequest (const juce::String& pattern, int timeoutMs) const
    {
        return pumpMessagesUntil ([&] { return requestLog().contains (pattern); }, timeoutMs);
    }

    bool WholeSystemRun::setAtDevice (int entity, int selector, int channel, const std::string& hexBytes) const
    {
        return ! tavra.empty()
            && simulator.execute ("set " + tavra + " " + std::to_string (entity) + " " + std::to_string (selector) + " "
                                  + std::to_string (channel) + " " + hexBytes).ok;
    }

    std::optional<DisplayInput::Area> WholeSystemRun::findMainWindow (int timeoutMs) const
    {
        std::optional<DisplayInput::Area> window;
        pumpMessagesUntil ([&] { return (window = display.findWindow ("TAVRA Control")).has_value(); }, timeoutMs);
        return window;
    }

    juce::String WholeSystemRun::savePicture (const DisplayInput::Area& window, const juce::String& name) const
    {
        const auto pixels = display.capture (window);

        if (pixels.empty())
            return "(no picture)";

        juce::Image image (juce::Image::RGB, window.width, window.height, false);

        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | pixels[(size_t) (y * window.width + x)])));

        auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file.getFullPathName();
    }

    juce::Point<int> WholeSystemRun::onScreen (const DisplayInput::Area& window, juce::Point<int> inContent)
    {
        return { window.x + inContent.x, window.y + menuBarHeight + inContent.y };
    }
}

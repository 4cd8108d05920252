// The whole system as a user runs it: the device server with a simulated TAVRA, the control program on the
// test display, and pointer events sent to the X server; what counts is the request the device receives.

#include "tests/e2e/DisplayInput.h"
#include "tests/support/RunningProgram.h"

#include "platform/usbaudio_sim/UsbAudioSimControl.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using tavra::test::DisplayInput;
using tavra::test::RunningProgram;
using tavra::test::pumpMessagesUntil;

namespace
{
    // The main window's menu bar, above its content.
    constexpr int menuBarHeight = 23;

    // The speaker volume's mute button in the main window's content (below the menu bar) at the default size.
    const juce::Point<int> masterMuteButton { 394, 177 };

    const juce::String masterMuteOn ("SET CUR entity=15 selector=1 channel=0 length=4 data=01000000");

    /** The newest log of a program under its configuration folder. */
    juce::String newestLog (const tavra::test::TemporaryFolder& config, const juce::String& pattern)
    {
        auto files = config.getChildFile ("com.maronel.tavra").findChildFiles (juce::File::findFiles, false, pattern);
        files.sort();
        return files.isEmpty() ? juce::String() : files.getLast().loadFileAsString();
    }

    /** The device server and the control program in folders of their own (home, run time, one
        configuration folder each, so each log is its own) with a service type of their own: the
        simulated driver, the server's single instance and its DNS-SD service are this test's alone.
    */
    struct WholeSystem : public ::testing::Test
    {
        tavra::test::TemporaryFolder home, runtime, serverConfig, controlConfig, quitterConfig;
        const juce::String serviceType = tavra::test::makeUniqueServiceType ("_e2e");
        const std::string simulatorSocket = runtime.getChildFile ("usbaudio-sim.sock").getFullPathName().toStdString();
        const usbaudiosim::Control simulator = usbaudiosim::Control::overSocket (simulatorSocket);
        std::string tavra;
        RunningProgram server, control;

        void TearDown() override
        {
            if (! tavra.empty())
                simulator.unplug (tavra);
        }

        std::vector<std::string> environment (const tavra::test::TemporaryFolder& config) const
        {
            return { "HOME=" + home.getFolder().getFullPathName().toStdString(),
                     "XDG_CONFIG_HOME=" + config.getFolder().getFullPathName().toStdString(),
                     "XDG_RUNTIME_DIR=" + runtime.getFolder().getFullPathName().toStdString(),
                     "TAVRA_DNSSD_SERVICE_TYPE=" + serviceType.toStdString(),
                     "TAVRA_USBAUDIO_SIM_SOCKET=" + simulatorSocket };
        }

        juce::String serverLog() const    { return newestLog (serverConfig, "MDM_Log_2*.txt"); }
        juce::String controlLog() const   { return newestLog (controlConfig, "TAVRA_Log_2*.txt"); }

        juce::String requestLog() const   { return simulator.execute ("log " + tavra).text; }

        /** The server up with one simulated TAVRA, and the control program bound to it. */
        void startBound()
        {
            server = RunningProgram ({ TAVRA_DEVICE_SERVER_PROGRAM }, environment (serverConfig));
            ASSERT_TRUE (pumpMessagesUntil ([this] { return serverLog().contains ("Num Connected Devices"); })) << serverLog();

            tavra = simulator.plug ("tavra");
            ASSERT_FALSE (tavra.empty());
            ASSERT_TRUE (pumpMessagesUntil ([this] { return serverLog().contains ("Initialised device"); })) << serverLog();

            control = RunningProgram ({ TAVRA_CONTROL_PROGRAM }, environment (controlConfig));
            ASSERT_TRUE (pumpMessagesUntil ([this] { return controlLog().contains ("Device bound:"); })) << controlLog();
        }

        /** Writes the window's picture beside the test run, for a click that had no effect; its path. */
        juce::String savePicture (const DisplayInput& display, const DisplayInput::Area& window, const juce::String& name) const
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
    };
}

TEST_F (WholeSystem, AClickOnTheSpeakerVolumesMuteButtonMutesTheMasterOutputAtTheDeviceAndExitAllEndsBothPrograms)
{
    DisplayInput display;
    ASSERT_TRUE (display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";

    startBound();

    if (HasFatalFailure())
        return;

    std::optional<DisplayInput::Area> window;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (window = display.findWindow ("TAVRA Control")).has_value(); }))
        << controlLog();

    EXPECT_FALSE (requestLog().contains (masterMuteOn)) << "muted before the click";

    display.raise (*window);
    display.click (window->x + masterMuteButton.x, window->y + menuBarHeight + masterMuteButton.y);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return requestLog().contains (masterMuteOn); }))
        << "the window after the click: " << savePicture (display, *window, "e2e-master-mute-click") << "\n" << controlLog();

    RunningProgram controlQuitter ({ TAVRA_CONTROL_PROGRAM, "exitall" }, environment (quitterConfig));
    EXPECT_EQ (controlQuitter.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (control.waitForExit(), std::optional<int> (0)) << controlLog();

    RunningProgram serverQuitter ({ TAVRA_DEVICE_SERVER_PROGRAM, "exitall" }, environment (serverConfig));
    EXPECT_EQ (serverQuitter.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0)) << serverLog();
}

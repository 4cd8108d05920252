// The main window's own controls driven as a user drives them, through pointer and key events sent to the
// X server: what counts is what the simulated TAVRA receives, what the window shows and how the program ends.

#include "tests/support/MessageLoop.h"
#include "tests/support/e2e/WholeSystemRun.h"

#include <gtest/gtest.h>

#include <optional>

using tavra::test::DisplayInput;
using tavra::test::WholeSystemRun;
using tavra::test::pumpMessagesUntil;
using LoggedRequest = usbaudiosim::LoggedRequest;

namespace
{
    // Points of the main window's content at the default size, as the live window lays them out.
    const juce::Point<int> speakerVolumeKnob { 305, 198 };
    const juce::Point<int> leftRoomOutput { 370, 397 };
    const juce::Point<int> mixRoomProfileTile { 47, 378 };
    const juce::Point<int> lightDarkSymbol { 247, 42 };
    const juce::Point<int> setupButton { 1189, 329 };
    const juce::Point<int> eqBandHandle { 849, 521 };   // the fourth handle on the 0 dB line of the selected output, L

    // The menu bar's File title and its last item, Exit, relative to the window (the menu opens below the bar).
    const juce::Point<int> fileMenuTitle { 20, 11 };
    const juce::Point<int> exitMenuItem { 60, 102 };
    const juce::Rectangle<int> fileMenuArea { 0, WholeSystemRun::menuBarHeight, 240, 90 };

    constexpr int outputUnit = 15, muteSelector = 1, volumeSelector = 2, masterChannel = 0, leftChannel = 1;
    constexpr int roomCorrectionUnit = 65, profileManagerUnit = 66, recallSelector = 6;

    /** A little-endian signed number of `bytes` bytes at byte `offset` of a request's hex data. */
    int littleEndian (const std::string& hex, int offset, int bytes)
    {
        std::uint32_t value = 0;

        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | (std::uint32_t) std::stoul (hex.substr ((size_t) (offset + i) * 2, 2), nullptr, 16);

        const auto bits = 8 * bytes;
        return bits < 32 && (value & (1u << (bits - 1))) != 0 ? (int) value - (1 << bits) : (int) value;
    }

    /** The newest write of that kind the TAVRA received, if any. */
    std::optional<LoggedRequest> lastWrite (const WholeSystemRun& run, const char* request, int entity, int selector, int channel = -1)
    {
        std::optional<LoggedRequest> found;

        for (auto& r : run.simulator.requestLog (run.tavra))
            if (r.direction == "SET" && r.request == request && r.entity == entity && r.selector == selector
                && (channel < 0 || r.channel == channel))
                found = r;

        return found;
    }

    /** The master volume as the TAVRA holds it, in 1/256 dB. */
    std::optional<int> masterVolumeAtDevice (const WholeSystemRun& run)
    {
        const auto reply = run.simulator.execute ("get " + run.tavra + " 15 2 0");
        const auto hex = juce::String (reply.text).removeCharacters (" \n").toStdString();
        return reply.ok && hex.size() == 8 ? std::optional<int> (littleEndian (hex, 0, 4)) : std::nullopt;
    }

    juce::Point<int> inWindow (const DisplayInput::Area& window, juce::Point<int> point)
    {
        return { window.x + point.x, window.y + point.y };
    }

    /** The mean brightness (0 to 255) of a part of the window. */
    double brightness (const DisplayInput& display, const DisplayInput::Area& window, juce::Rectangle<int> area)
    {
        const auto pixels = display.capture (window, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        double sum = 0;

        for (auto p : pixels)
            sum += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);

        return pixels.empty() ? -1.0 : sum / (3.0 * (double) pixels.size());
    }
}

/** The whole system started, the main window found and raised; at the end the control program's log
    must be free of faults.
*/
class MainWindowActions : public ::testing::Test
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
        EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());
    }

    void clickAt (juce::Point<int> inContent) const
    {
        const auto at = WholeSystemRun::onScreen (window, inContent);
        run.display.click (at.x, at.y);
    }

    /** What a failed wait leaves for the reader: the window's picture, the requests and the control log. */
    juce::String whatTheWindowShowed (const juce::String& name) const
    {
        return "the window: " + run.savePicture (window, name) + "\nrequests:\n" + run.requestLog()
             + "\ncontrol log:\n" + run.controlLog();
    }

    WholeSystemRun run;
    DisplayInput::Area window;
};

TEST_F (MainWindowActions, TheSpeakerVolumeKnobTurnsTheMasterVolumeDownByADragAndUpByTheWheelAndARoomOutputsClickMutesAndUnmutesIt)
{
    // The TAVRA starts at full volume, 0 dB: a turn down comes first.
    const auto start = masterVolumeAtDevice (run);
    ASSERT_TRUE (start.has_value());
    const auto knob = WholeSystemRun::onScreen (window, speakerVolumeKnob);
    run.display.drag (knob.x, knob.y, knob.x, knob.y + 60);

    std::optional<int> lowered;
    EXPECT_TRUE (pumpMessagesUntil ([&] { lowered = masterVolumeAtDevice (run); return lowered && *lowered < *start; }))
        << whatTheWindowShowed ("e2e-knob-drag-down");

    const auto dragged = lastWrite (run, "CUR", outputUnit, volumeSelector, masterChannel);
    ASSERT_TRUE (dragged.has_value()) << run.requestLog();
    EXPECT_EQ (dragged->length, 4);
    EXPECT_LT (littleEndian (dragged->data, 0, 4), *start);

    // The first lowered value may be one of the drag's steps: on a busy machine the window can still be
    // handling the rest of it. Once the window stands still the drag has ended at the device too.
    ASSERT_TRUE (run.waitForStillPicture (window)) << whatTheWindowShowed ("e2e-knob-drag-settling");
    lowered = masterVolumeAtDevice (run);

    // Two notches away from the user, with the pointer over the knob.
    run.display.moveTo (knob.x, knob.y);
    run.display.scroll (2);

    std::optional<int> raised;
    EXPECT_TRUE (pumpMessagesUntil ([&] { raised = masterVolumeAtDevice (run); return lowered && raised && *raised > *lowered; }))
        << whatTheWindowShowed ("e2e-knob-wheel-up");

    // A plain click on a room output mutes it; the next one unmutes it.
    clickAt (leftRoomOutput);
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=1 channel=1 length=4 data=01000000"))
        << whatTheWindowShowed ("e2e-room-output-mute");

    run.clearRequestLog();
    clickAt (leftRoomOutput);
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=1 channel=1 length=4 data=00000000"))
        << whatTheWindowShowed ("e2e-room-output-unmute");

    // Neither the knob nor the output touched the master's mute.
    EXPECT_FALSE (lastWrite (run, "CUR", outputUnit, muteSelector, masterChannel).has_value()) << run.requestLog();

    EXPECT_TRUE (run.quitControlWithExitAll()) << run.controlLog();
    EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
}

TEST_F (MainWindowActions, AClickOnAProfileTileRecallsItsSlotAndABandHandleDraggedUpInTheSpeakerSetupRaisesThatBandsGainAtTheDevice)
{
    // STUDIO A, slot 0, is current and unchanged: MIX ROOM, slot 1, is recalled without a question.
    clickAt (mixRoomProfileTile);
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=66 selector=6 channel=0 length=4 data=01000000"))
        << whatTheWindowShowed ("e2e-profile-recall");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return run.controlLog().contains ("UI Select preset: 1"); })) << run.controlLog();

    const auto recalls = [&]
    {
        int count = 0;

        for (auto& r : run.simulator.requestLog (run.tavra))
            count += r.direction == "SET" && r.entity == profileManagerUnit && r.selector == recallSelector ? 1 : 0;

        return count;
    };

    EXPECT_EQ (recalls(), 1);

    // The speaker set-up shows the EQ of the selected output, L (channel 1). Its handles may still move
    // for a few frames after they first show: the picture must stand still before one is pressed.
    clickAt (setupButton);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return brightness (run.display, window, { eqBandHandle.x - 3, eqBandHandle.y + WholeSystemRun::menuBarHeight - 3, 6, 6 }) > 200.0; }))
        << whatTheWindowShowed ("e2e-setup-open");
    EXPECT_TRUE (run.waitForStillPicture (window, { 640, 460, 620, 200 })) << whatTheWindowShowed ("e2e-setup-still");

    // A press beside a handle does nothing: the handle is clicked until it shows itself selected.
    const auto handle = WholeSystemRun::onScreen (window, eqBandHandle);
    const auto aroundHandle = [&] { return run.display.capture (window, eqBandHandle.x - 15, eqBandHandle.y + WholeSystemRun::menuBarHeight - 15, 30, 30); };
    const auto unselected = aroundHandle();
    auto selected = false;

    for (int attempt = 0; attempt < 10 && ! selected; ++attempt)
    {
        run.display.click (handle.x, handle.y);
        selected = pumpMessagesUntil ([&] { return DisplayInput::countDifferences (unselected, aroundHandle()) > 40; }, 500);
    }

    ASSERT_TRUE (selected) << whatTheWindowShowed ("e2e-eq-band-select");

    run.clearRequestLog();
    // A handle follows the pointer only after a short hold: the steps take longer than that.
    run.display.drag (handle.x, handle.y, handle.x, handle.y - 40, 20, 15);

    // A band record is a MEM write of 8 bytes at (channel << 8) | band, its gain in 1/256 dB at bytes 4 and 5.
    std::optional<LoggedRequest> band;
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        band = lastWrite (run, "MEM", roomCorrectionUnit, leftChannel);
        return band && band->length == 8 && littleEndian (band->data, 4, 2) > 0;
    })) << whatTheWindowShowed ("e2e-eq-band-drag");

    if (band)
    {
        EXPECT_LT (band->channel, 20) << "a band of the twenty";
        EXPECT_EQ (band->status, 0u) << "the device took the record";
    }

    // No other output's EQ moved.
    for (auto& r : run.simulator.requestLog (run.tavra))
    {
        if (r.direction == "SET" && r.request == "MEM" && r.entity == roomCorrectionUnit)
        {
            EXPECT_TRUE (r.selector == leftChannel || r.selector == (0x80 | leftChannel)) << "channel " << r.selector << "'s EQ written";
        }
    }

    EXPECT_EQ (recalls(), 0) << "recalled again";

    EXPECT_TRUE (run.quitControlWithExitAll()) << run.controlLog();
    EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
}

TEST_F (MainWindowActions, TheLightDarkSymbolLightsTheWindowAndExitInTheFileMenuEndsTheControlProgramAloneRememberingTheLightScheme)
{
    // An empty part of the profiles panel, below the tiles: the scheme's background and nothing else.
    const juce::Rectangle<int> background { 20, 480 + WholeSystemRun::menuBarHeight, 180, 150 };
    const auto before = brightness (run.display, window, background);
    EXPECT_LT (before, 80.0) << run.savePicture (window, "e2e-theme-before");

    clickAt (lightDarkSymbol);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return brightness (run.display, window, background) > 160.0; }))
        << whatTheWindowShowed ("e2e-theme-light");

    // File, then its last item; the menu's window covers the main window's corner once it shows.
    const auto menuBefore = run.display.capture (window, fileMenuArea.getX(), fileMenuArea.getY(), fileMenuArea.getWidth(), fileMenuArea.getHeight());
    const auto file = inWindow (window, fileMenuTitle);
    run.display.click (file.x, file.y);
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        const auto now = run.display.capture (window, fileMenuArea.getX(), fileMenuArea.getY(), fileMenuArea.getWidth(), fileMenuArea.getHeight());
        return DisplayInput::countDifferences (menuBefore, now) > (size_t) fileMenuArea.getWidth() * 10;
    })) << whatTheWindowShowed ("e2e-file-menu");

    // A menu takes a release within a quarter second of its opening for the opening click's own and stays
    // open: the click is made again until the program goes.
    const auto exit = inWindow (window, exitMenuItem);
    std::optional<int> exitCode;

    for (int attempt = 0; attempt < 10 && ! exitCode; ++attempt)
    {
        run.display.click (exit.x, exit.y);
        exitCode = run.control.waitForExit (500);
    }

    EXPECT_EQ (exitCode, std::optional<int> (0)) << whatTheWindowShowed ("e2e-file-exit");
    EXPECT_TRUE (run.controlLog().contains ("systemRequestedQuit")) << run.controlLog();

    // The scheme is kept for the next start.
    const auto stateFile = run.controlConfig.getFolder().getChildFile ("Maronel/Tavra/state.xml");
    const auto state = juce::parseXML (stateFile);
    ASSERT_NE (state, nullptr) << stateFile.getFullPathName();
    const auto* windows = state->getChildByName ("Windows");
    ASSERT_NE (windows, nullptr) << state->toString();
    EXPECT_EQ (windows->getStringAttribute ("theme"), "light") << state->toString();

    // The device server stays for its other clients until it is told to go.
    EXPECT_FALSE (run.server.waitForExit (500).has_value()) << run.serverLog();
    EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
}



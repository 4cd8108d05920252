// The whole system with more than one side changing the device: the user in the window, the device's own
// front panel, a second client on the network and the outside peers (SoundID Reference, a EuCon surface,
// the Stream Deck plug-in program under its host).
// Each change has to reach the device and every other side; the window is read back through its pixels.

#include "control_app/panels/profiles/ProfileOverwriteDialogueComponent.h"
#include "shared/gui/AlertWindowManager.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/models/TestClient.h"
#include "tests/support/renderer/FakeRenderer.h"
#include "tests/support/renderer/RendererAdvertisement.h"
#include "tests/support/soundid/FakeSoundIdReference.h"
#include "tests/support/soundid/SoundIdDocuments.h"
#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tavra::test;

namespace
{
    /** A part of a window's picture (relative to the window, menu bar included), as capture takes it. */
    struct Region
    {
        int x, y, width, height;
    };

    /** A part of the main window's content, below its menu bar. */
    Region inMainContent (int x, int y, int width, int height)
    {
        return { x, y + WholeSystemRun::menuBarHeight, width, height };
    }

    const std::string mainWindowTitle ("TAVRA Control");

    // The main window's speaker volume knob and its mute button at the default size.
    const juce::Point<int> masterMuteButton { 394, 177 };
    const Region masterMuteButtonPicture = inMainContent (376, 159, 36, 36);
    const Region masterVolumeKnobPicture = inMainContent (245, 138, 120, 120);

    // A blank part of the speaker profiles panel: the pointer rests there, so that no control shows a hover.
    const juce::Point<int> restingPlace { 120, 500 };

    // The mixer window as a user left it wide enough for its first channel slot (Mic 1 and Mic 2).
    const juce::Rectangle<int> mixerWindowBounds { 150, 100, 1446, 800 };
    const juce::Point<int> mic1FaderAtZero { 120, 488 };
    const Region mic1FaderPicture { 90, 430, 60, 280 };

    constexpr int masterOutput = 15, muteSelector = 1, volumeSelector = 2;

    const juce::String mic1InMasterMix ("SET CUR entity=71 selector=6 channel=0 length=4 data=");

    // The room panel's left output (L): a click there toggles its mute.
    const juce::Point<int> leftRoomOutput { 370, 397 };
    const Region leftRoomOutputPicture = inMainContent (340, 367, 60, 60);

    // The system panel's button, its RENDERER tab and that tab's target box; the tab's page.
    const juce::Point<int> systemPanelButton { 1198, 42 }, rendererTabButton { 139, 294 }, rendererTargetBox { 575, 397 };
    const Region rendererTab = inMainContent (280, 85, 980, 745);

    // The speakers panel's button, and its meter bridge (which names the renderer's format).
    const juce::Point<int> speakersPanelButton { 839, 42 };
    const Region meterBridge = inMainContent (640, 85, 620, 220);

    // The device's active layout, control 11 of its renderer unit.
    const juce::String activeLayoutAtDevice ("SET CUR entity=60 selector=11 channel=0 length=4 data=");

    // The speaker profiles panel's list of tiles, below the speaker monitoring section.
    const Region profilesPanel = inMainContent (0, 310, 220, 340);

    std::vector<std::uint32_t> capture (const WholeSystemRun& run, const DisplayInput::Area& window, Region r)
    {
        return run.display.capture (window, r.x, r.y, r.width, r.height);
    }

    /** Waits until the region's picture satisfies the predicate; the last picture taken. */
    std::vector<std::uint32_t> waitForPicture (const WholeSystemRun& run, const DisplayInput::Area& window, Region r,
                                               const std::function<bool (const std::vector<std::uint32_t>&)>& holds)
    {
        std::vector<std::uint32_t> picture;
        pumpMessagesUntil ([&] { return holds (picture = capture (run, window, r)); });
        return picture;
    }

    /** The region's picture once it has stood still for a few frames and shows more than a blank. The window
        is looked up by its title each time: a new one may take its title over.
    */
    std::vector<std::uint32_t> stillPicture (const WholeSystemRun& run, const std::string& title, Region r)
    {
        std::vector<std::uint32_t> last, now;
        int stillFor = 0;

        pumpMessagesUntil ([&]
        {
            juce::Thread::sleep (20);
            const auto window = run.display.findWindow (title);
            now = window ? capture (run, *window, r) : std::vector<std::uint32_t>();
            stillFor = ! now.empty() && now == last ? stillFor + 1 : 0;
            last = now;
            return stillFor >= 4 && std::any_of (now.begin(), now.end(), [&] (auto p) { return p != now.front(); });
        });

        return now;
    }

    void restPointer (const WholeSystemRun& run, const DisplayInput::Area& window)
    {
        const auto p = WholeSystemRun::onScreen (window, restingPlace);
        run.display.moveTo (p.x, p.y);
    }

    // The server's commands come first under "Devices".
    juce::ValueTree device (const TestClient& client)
    {
        return client.getFirstMirror().getChildWithName ("Devices").getChildWithName ("Device");
    }

    juce::ValueTree mirroredState (const TestClient& client)
    {
        return device (client).getChildWithName ("State");
    }

    /** The network client the tests have, in this process, once it mirrors the whole TAVRA. */
    std::unique_ptr<TestClient> connectClient (const WholeSystemRun& run)
    {
        auto client = std::make_unique<TestClient> (run.serviceType, makeUniqueNodeId());

        if (! pumpMessagesUntil ([&]
              {
                  const auto state = mirroredState (*client);
                  return state.getChildWithName ("Outputs").isValid() && state.getChildWithName ("Mixer").isValid();
              }))
            return {};

        return client;
    }

    juce::ValueTree masterParameter (const TestClient& client, const juce::String& name)
    {
        return shared::tree::findChildParameter (mirroredState (client).getChildWithName ("Outputs").getChild (0), name);
    }

    juce::ValueTree mixerParameter (const TestClient& client, int mix, int channel, const juce::String& name)
    {
        const auto pair = mirroredState (client).getChildWithName ("Mixer").getChildWithProperty ("index", mix)
                              .getChildWithProperty ("index", channel / 2);
        return shared::tree::findChildParameter (pair.getChildWithProperty ("index", channel), name);
    }

    /** The levels (dB) of the requests that start with `request`, in the order sent: 4 bytes of dB × 256. */
    juce::Array<double> levelsSent (const juce::String& log, const juce::String& request)
    {
        juce::Array<double> levels;

        for (const auto& line : juce::StringArray::fromLines (log))
            if (line.startsWith (request))
            {
                const auto hex = line.fromFirstOccurrenceOf (request, false, false).upToFirstOccurrenceOf (" ", false, false);
                juce::uint32 raw = 0;

                for (int byte = 3; byte >= 0; --byte)
                    raw = (raw << 8) | (juce::uint32) hex.substring (byte * 2, byte * 2 + 2).getHexValue32();

                levels.add ((juce::int32) raw / 256.0);
            }

        return levels;
    }

    juce::String describe (const juce::Array<double>& levels)
    {
        juce::StringArray texts;

        for (auto l : levels)
            texts.add (juce::String (l));

        return "[" + texts.joinIntoString (", ") + "]";
    }

    /** The mixer window opened with its keys, at the size it was left at, its first fader drawn. */
    std::optional<DisplayInput::Area> openMixerWindow (const WholeSystemRun& run, const DisplayInput::Area& window)
    {
        // The mixer command's keys, typed with the pointer over the main window (the display focuses what the pointer is over).
        restPointer (run, window);

        if (! run.display.pressKeys ("ctrl+shift+x"))
            return {};

        std::optional<DisplayInput::Area> mixer;
        // Found once it has the size it was left at: a window is mapped before it takes its saved bounds.
        if (! pumpMessagesUntil ([&]
            {
                mixer = run.display.findWindow ("MIXER");
                return mixer && mixer->width == mixerWindowBounds.getWidth() && ! capture (run, *mixer, mic1FaderPicture).empty();
            })
            || stillPicture (run, "MIXER", mic1FaderPicture).empty())
            return {};

        return run.display.findWindow ("MIXER");
    }

    /** Where a click selects row `row` of the overwrite dialogue's profile list and where its OK button
        is, relative to its alert: an alert of that dialogue's size laid out here as the control program
        lays it out (its buttons stand side by side).
    */
    std::pair<juce::Point<int>, juce::Point<int>> overwriteAlertPlaces (int row)
    {
        using Dialogue = ProfileOverwriteDialogueComponent;
        shared::ui::TeskDarkLookAndFeel lf;
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        juce::Component dialogue;
        dialogue.setSize (Dialogue::defaultWidth, Dialogue::defaultHeight);

        shared::ui::AlertWindowManager::Request request;
        request.title = "OVERWRITE PROFILE?";
        request.buttons = { { "OK", false }, { "CANCEL", true } };
        request.customComponent = &dialogue;
        auto alert = shared::ui::AlertWindowManager::createAlertWindow (request, 0);
        const auto at = dialogue.getPosition();
        const auto ok = alert->findButton (1)->getBounds().getCentre();
        alert.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

        const auto areaWidth = Dialogue::defaultWidth - 2 * Dialogue::marginX;
        const auto columnWidth = juce::roundToInt (Dialogue::columnProportion * (float) areaWidth);
        return { at + juce::Point<int> (Dialogue::marginX + areaWidth - columnWidth / 2,
                                        Dialogue::marginY + row * Dialogue::rowHeight + Dialogue::rowHeight / 2),
                 ok };
    }

    /** The name of the profile the device has selected. */
    juce::String currentProfileName (const TestClient& client)
    {
        const auto profiles = mirroredState (client).getChildWithName ("Profiles");
        const auto current = (int) shared::tree::findChildParameter (profiles, "CurProfile")["value"];
        return shared::tree::findChildParameter (profiles.getChildWithProperty ("index", current), "name")["value"].toString();
    }

    juce::String profileNames (const TestClient& client)
    {
        juce::StringArray names;

        for (const auto& profile : mirroredState (client).getChildWithName ("Profiles"))
            if (profile.hasType ("Profile"))
                names.add (shared::tree::findChildParameter (profile, "name")["value"].toString());

        return names.joinIntoString (", ");
    }
}

/** The system started and bound, with the second client mirroring the TAVRA and the main window raised. */
struct DeviceAndClients : public ::testing::Test
{
    explicit DeviceAndClients (WholeSystemRun::Link link = WholeSystemRun::Link::simulatedDriver) : run (link) {}

    void start()
    {
        ASSERT_TRUE (run.display.isUsable()) << "no display with the XTest extension: run it under scripts/with-test-network.sh";
        ASSERT_TRUE (run.isUsable()) << "no emulated usbfs: run it under umockdev-wrapper";
        ASSERT_TRUE (run.startBound()) << run.serverLog() << "\n" << run.controlLog();
        client = connectClient (run);
        ASSERT_NE (client, nullptr) << run.serverLog();

        const auto found = run.findMainWindow();
        ASSERT_TRUE (found.has_value()) << run.controlLog();
        window = *found;
        run.display.raise (window);
    }

    /** The whole system with the outside peers, and SoundID Reference played by the fake, connected. */
    void startWithSoundId (FakeSoundIdReference& soundId)
    {
        run.addPeers();
        start();

        if (HasFatalFailure())
            return;

        const auto port = FakeSoundIdReference::findListener (run.soundIdServiceType);
        ASSERT_GT (port, 0) << run.serverLog();
        ASSERT_TRUE (soundId.connect (port));
    }

    /** Both programs ended through "exitall", and the control program's log without a fault. */
    void quitCleanly()
    {
        EXPECT_TRUE (run.quitControlWithExitAll()) << run.controlLog();
        EXPECT_TRUE (run.quitServerWithExitAll()) << run.serverLog();
        EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());
    }

    WholeSystemRun run;
    std::unique_ptr<TestClient> client;
    DisplayInput::Area window;
};

/** The same, with the TAVRA reached either way: through the simulated driver, or by the server over the Linux
    driver library as a TAVRA emulated on usbfs, where every request is a control transfer at the device.
*/
struct DeviceAndClientsOverEitherLink : public ::testing::WithParamInterface<WholeSystemRun::Link>, public DeviceAndClients
{
    DeviceAndClientsOverEitherLink() : DeviceAndClients (GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P (Tavra, DeviceAndClientsOverEitherLink,
                          ::testing::Values (WholeSystemRun::Link::simulatedDriver, WholeSystemRun::Link::usbfs),
                          [] (const auto& info) { return WholeSystemRun::nameOf (info.param); });

TEST_F (DeviceAndClients, AMixerFaderDraggedInTheMixerWindowSetsItsMixAndChannelAtTheDeviceInTheDraggedDirectionAndTheClientFollows)
{
    run.leaveWindowAt ("MixerWindow", mixerWindowBounds);
    start();
    ASSERT_FALSE (HasFatalFailure());

    const auto mixer = openMixerWindow (run, window);
    ASSERT_TRUE (mixer.has_value())
        << "no mixer window of its saved size after Ctrl+Shift+X: " << run.savePicture (window, "e2e-mixer-keys") << "\n" << run.controlLog();

    const auto fader = mixerParameter (*client, 0, 0, "Vol");
    ASSERT_TRUE (fader.isValid());
    const auto before = (double) fader["value"];

    // Down 70 px, then up past where it started. The last levels of the first drag may reach the device after
    // the second has begun (the program sends a fader's levels coalesced), so the two are read as one run of
    // levels: falling to the turn, rising after it.
    const auto x = mixer->x + mic1FaderAtZero.x;
    const auto turnY = mic1FaderAtZero.y + 70;
    run.clearRequestLog();
    run.display.drag (x, mixer->y + mic1FaderAtZero.y, x, mixer->y + turnY);
    run.display.drag (x, mixer->y + turnY, x, mixer->y + mic1FaderAtZero.y - 30);

    // Settled once the levels have turned and the client has the last one (the device has it in 1/256 dB).
    juce::Array<double> sent;
    int turn = 0;
    const auto settled = pumpMessagesUntil ([&]
    {
        sent = levelsSent (run.requestLog(), mic1InMasterMix);
        turn = (int) (std::min_element (sent.begin(), sent.end()) - sent.begin());
        return turn < sent.size() - 1 && sent.getLast() > sent[turn]
            && std::abs ((double) fader["value"] - sent.getLast()) <= 1.0 / 256.0;
    });
    ASSERT_TRUE (settled) << "sent " << describe (sent) << ", the client has " << fader["value"].toString() << "\n"
                          << run.savePicture (*mixer, "e2e-mixer-fader") << "\n" << run.requestLog();

    EXPECT_LT (sent.getFirst(), before) << describe (sent);

    for (int i = 1; i < sent.size(); ++i)
        EXPECT_TRUE (i <= turn ? sent[i] < sent[i - 1] : sent[i] >= sent[i - 1]) << "level " << i << " of " << describe (sent);

    quitCleanly();
}

TEST_P (DeviceAndClientsOverEitherLink, AFrontPanelMuteLightsTheWindowsMuteButtonAsAClickThereDoesAndTheClientSeesBoth)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    const auto mute = masterParameter (*client, "Mute");
    ASSERT_EQ ((int) mute["value"], 0);

    restPointer (run, window);
    const auto unmuted = stillPicture (run, mainWindowTitle, masterMuteButtonPicture);

    // Muted from the window: the device and the client have it, and the button lights.
    const auto button = WholeSystemRun::onScreen (window, masterMuteButton);
    run.display.click (button.x, button.y);
    restPointer (run, window);
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=1 channel=0 length=4 data=01000000")) << run.requestLog();
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 0, "01000000")) << "the device refused it: " << run.requestLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (int) mute["value"] == 1; })) << "the client did not see the window's mute";
    waitForPicture (run, window, masterMuteButtonPicture, [&] (const auto& p) { return DisplayInput::countDifferences (p, unmuted) > 100; });
    const auto lit = stillPicture (run, mainWindowTitle, masterMuteButtonPicture);
    ASSERT_GT (DisplayInput::countDifferences (lit, unmuted), 100u) << run.savePicture (window, "e2e-mute-from-window");

    // The device's own front panel unmutes and mutes again: the window shows each as it showed its own.
    struct Step { const char* hex; int value; const std::vector<std::uint32_t>& picture; const char* what; };
    const Step steps[] { { "00000000", 0, unmuted, "unmuted at the device" }, { "01000000", 1, lit, "muted at the device" } };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (run.setAtDevice (masterOutput, muteSelector, 0, step.hex));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return capture (run, window, masterMuteButtonPicture) == step.picture; }))
            << step.what << ": " << run.savePicture (window, "e2e-mute-from-device");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (int) mute["value"] == step.value; })) << step.what << ": the client did not follow";
    }

    EXPECT_FALSE (run.requestLog().contains ("SET CUR entity=15 selector=1 channel=0 length=4 data=00000000"))
        << "the window sent the device's own change back: " << run.requestLog();

    quitCleanly();
}

TEST_F (DeviceAndClients, AVolumeASecondClientSetsReachesTheDeviceAndShowsInTheWindowAsTheSameFrontPanelChangeDoes)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto volume = masterParameter (*client, "Vol");
    const auto start = (double) volume["value"];
    ASSERT_NE (start, -10.0);

    restPointer (run, window);
    const auto atStart = stillPicture (run, mainWindowTitle, masterVolumeKnobPicture);

    // -10 dB from the device's front panel.
    ASSERT_TRUE (run.setAtDevice (masterOutput, volumeSelector, 0, "00f6ffff"));
    waitForPicture (run, window, masterVolumeKnobPicture, [&] (const auto& p) { return p != atStart; });
    const auto tenDown = stillPicture (run, mainWindowTitle, masterVolumeKnobPicture);
    ASSERT_GT (DisplayInput::countDifferences (tenDown, atStart), 20u) << run.savePicture (window, "e2e-volume-from-device");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) volume["value"] == -10.0; })) << "the client did not follow the device";

    // Back where it was, from the device again.
    juce::MemoryBlock startBytes;
    const auto raw = (juce::int32) juce::roundToInt (start * 256.0);
    startBytes.append (&raw, sizeof (raw));   // little-endian, as the device has it
    ASSERT_TRUE (run.setAtDevice (masterOutput, volumeSelector, 0, juce::String::toHexString (startBytes.getData(), 4, 0).toStdString()));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return capture (run, window, masterVolumeKnobPicture) == atStart; }))
        << run.savePicture (window, "e2e-volume-back-from-device");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (double) volume["value"] == start; }));

    // -10 dB from the second client: the device receives it and the window shows what the front panel's gave.
    run.clearRequestLog();
    volume.setProperty ("value", -10.0, nullptr);
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=2 channel=0 length=4 data=00f6ffff")) << run.requestLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return capture (run, window, masterVolumeKnobPicture) == tenDown; }))
        << run.savePicture (window, "e2e-volume-from-client");

    quitCleanly();
}

TEST_F (DeviceAndClients, AVolumeTheDeviceRefusesGoesBackInTheWindowAndTheClientAndTheWindowSaysSoOnce)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto volume = masterParameter (*client, "Vol");
    const auto start = (double) volume["value"];
    ASSERT_NE (start, -27.0);

    restPointer (run, window);
    const auto atStart = stillPicture (run, mainWindowTitle, masterVolumeKnobPicture);

    // The device stalls the one write the second client's change makes, and keeps its volume.
    ASSERT_TRUE (run.failAtDevice ("request direction=set status=stall count=1"));
    run.clearRequestLog();
    volume.setProperty ("value", -27.0, nullptr);
    ASSERT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=2")) << run.requestLog();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) volume["value"] == start; })) << "the client kept the refused value";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return run.controlLog().contains ("Refusal shown: The TAVRA refused the change of Vol to -27"); }))
        << run.controlLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return capture (run, window, masterVolumeKnobPicture) == atStart; }))
        << run.savePicture (window, "e2e-volume-refused");

    // Once the device takes writes again, the next change goes through.
    ASSERT_TRUE (run.clearFailuresAtDevice());
    volume.setProperty ("value", -10.0, nullptr);
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, volumeSelector, 0, "00f6ffff")) << run.requestLog();
    EXPECT_EQ (run.controlLog().indexOf ("Refusal shown:"), run.controlLog().lastIndexOf ("Refusal shown:")) << "one refusal is told once";

    quitCleanly();
}

TEST_F (DeviceAndClients, AProfileFromSoundIdReferenceIsImportedByClicksOnThePromptSavedAtTheDeviceAndShownAsATile)
{
    FakeSoundIdReference soundId;
    startWithSoundId (soundId);
    ASSERT_FALSE (HasFatalFailure());

    restPointer (run, window);
    const auto tilesBefore = stillPicture (run, mainWindowTitle, profilesPanel);
    const auto namesBefore = profileNames (*client);

    Maronel::TavraSoundId::ProfileMessage profile;
    profile.text = soundIdDocument ("E2E Room", { SoundIdChannel { "L", 1.5, 2.0, { { 1, -1.8, 0.81, 1, -1.79, 0.8 } }, {} },
                                                  SoundIdChannel { "R", -0.5, 0.5, { { 1, 0, 0, 1, 0, 0 } }, {} } });
    run.clearRequestLog();
    ASSERT_TRUE (soundId.send (profile));
    ASSERT_TRUE (soundId.waitForReplies (1)) << run.serverLog();
    EXPECT_EQ (soundId.getReplies()[0].status, Maronel::TavraSoundId::statusOk);

    // The prompt, answered as a user does: a new profile, then saved under the name it came with.
    const struct { const char* title; int buttons; int clicked; } prompts[] { { "IMPORT PROFILE", 3, 0 }, { "SAVE NEW PROFILE", 2, 0 } };

    for (const auto& prompt : prompts)
    {
        const auto alert = run.waitForWindow (prompt.title);
        ASSERT_TRUE (alert.has_value()) << "no \"" << prompt.title << "\" prompt: " << run.savePicture (window, "e2e-soundid-no-prompt") << "\n" << run.controlLog();
        const auto buttons = run.findAlertButtons (*alert, prompt.buttons);
        ASSERT_EQ ((int) buttons.size(), prompt.buttons) << run.savePicture (*alert, "e2e-soundid-prompt");
        run.display.click (buttons[(size_t) prompt.clicked].x, buttons[(size_t) prompt.clicked].y);
        ASSERT_TRUE (pumpMessagesUntil ([&] { const auto now = run.display.findWindow (prompt.title); return ! now || now->window != alert->window; }))
            << "the prompt stayed after the click: " << run.savePicture (*alert, "e2e-soundid-prompt-stayed");
    }

    // Written to the device, then saved there (the profile manager's save), and SoundID Reference told.
    EXPECT_TRUE (run.waitForRequest ("SET MEM entity=65")) << run.requestLog() << run.serverLog();
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=66 selector=8 ")) << run.requestLog() << run.serverLog();
    ASSERT_TRUE (soundId.waitForReplies (2)) << run.serverLog();
    EXPECT_EQ (soundId.getReplies()[1].status, Maronel::TavraSoundId::statusOk);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return profileNames (*client).containsIgnoreCase ("E2E ROOM"); }))
        << "profiles: " << profileNames (*client) << " (before: " << namesBefore << ")";

    // Its tile in the profiles panel.
    restPointer (run, window);
    waitForPicture (run, window, profilesPanel, [&] (const auto& p) { return p != tilesBefore; });
    const auto tilesAfter = stillPicture (run, mainWindowTitle, profilesPanel);
    EXPECT_GT (DisplayInput::countDifferences (tilesAfter, tilesBefore), 200u) << run.savePicture (window, "e2e-soundid-tile");

    quitCleanly();
}

TEST_F (DeviceAndClients, AControlProgramKilledWithTheImportPromptShowingAsksAgainWhenStartedAndItsAnswerImportsOnce)
{
    FakeSoundIdReference soundId;
    startWithSoundId (soundId);
    ASSERT_FALSE (HasFatalFailure());

    Maronel::TavraSoundId::ProfileMessage profile;
    profile.text = soundIdDocument ("Restart Room", { SoundIdChannel { "L", 1.5, 2.0, { { 1, 0, 0, 1, 0, 0 } }, {} } });
    ASSERT_TRUE (soundId.send (profile));
    ASSERT_TRUE (soundId.waitForReplies (1)) << run.serverLog();
    ASSERT_TRUE (run.waitForWindow ("IMPORT PROFILE").has_value()) << run.controlLog();

    // Killed with the prompt showing, as a crash or the task manager ends it, and started again.
    run.control.signal (SIGKILL);
    ASSERT_TRUE (run.control.waitForExit().has_value());
    ASSERT_TRUE (run.startControl()) << run.controlLog();

    const struct { const char* title; int buttons; } prompts[] { { "IMPORT PROFILE", 3 }, { "SAVE NEW PROFILE", 2 } };

    for (const auto& prompt : prompts)
    {
        const auto alert = run.waitForWindow (prompt.title);
        ASSERT_TRUE (alert.has_value()) << "no \"" << prompt.title << "\" prompt after the restart\n" << run.controlLog() << run.serverLog();
        const auto buttons = run.findAlertButtons (*alert, prompt.buttons);
        ASSERT_EQ ((int) buttons.size(), prompt.buttons) << run.savePicture (*alert, "e2e-soundid-restart-prompt");
        run.display.click (buttons[0].x, buttons[0].y);
        ASSERT_TRUE (pumpMessagesUntil ([&] { const auto now = run.display.findWindow (prompt.title); return ! now || now->window != alert->window; }));
    }

    ASSERT_TRUE (soundId.waitForReplies (2)) << run.serverLog();
    EXPECT_EQ (soundId.getReplies()[1].status, Maronel::TavraSoundId::statusOk);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return profileNames (*client).containsIgnoreCase ("RESTART ROOM"); })) << profileNames (*client);
    pumpPostedMessages();
    EXPECT_EQ (soundId.getNumReplies(), 2u) << "one final status";

    quitCleanly();
}

TEST_F (DeviceAndClients, SixNewAndSixOverwritingSoundIdImportsInARowAreEachWrittenSavedShownAndOnlyThenReportedImported)
{
    FakeSoundIdReference soundId;
    startWithSoundId (soundId);
    ASSERT_FALSE (HasFatalFailure());

    struct Click { const char* title; int buttons; int clicked; int listRow = -1; };

    // Every speaker of the TAVRA, so that a new profile resets more settings than the device's change queue holds.
    std::vector<SoundIdChannel> speakers;

    for (const auto* type : { "L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LW", "RW", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR" })
        speakers.push_back ({ type, 1.5, 2.0, { { 1, -1.8, 0.81, 1, -1.79, 0.8 } }, {} });

    // The speakers' trims the profile sets, as the device holds them once the first import wrote them.
    const auto trimsAtDevice = [&] { return run.getAtDevice (masterOutput, volumeSelector, 1) + " " + run.getAtDevice (masterOutput, volumeSelector, 2); };
    std::string importedTrims;

    const auto import = [&] (const juce::String& name, const std::vector<Click>& clicks)
    {
        SCOPED_TRACE (name.toStdString());
        const auto repliesBefore = soundId.getNumReplies();
        Maronel::TavraSoundId::ProfileMessage profile;
        profile.text = soundIdDocument (name, speakers);
        run.clearRequestLog();
        ASSERT_TRUE (soundId.send (profile));
        ASSERT_TRUE (soundId.waitForReplies (repliesBefore + 1)) << run.serverLog();
        EXPECT_EQ (soundId.getReplies()[repliesBefore].status, Maronel::TavraSoundId::statusOk);

        for (const auto& click : clicks)
        {
            auto alert = run.waitForWindow (click.title);
            ASSERT_TRUE (alert.has_value()) << "no \"" << click.title << "\" prompt: " << run.savePicture (window, "e2e-soundid-series-no-prompt")
                                            << "\n" << run.controlLog();

            if (click.listRow >= 0)
            {
                alert = run.display.areaOf (alert->window).value_or (*alert);   // it may have grown since it stood still

                // OK comes alive once a row is chosen: the button's picture changes.
                const auto [row, ok] = overwriteAlertPlaces (click.listRow);
                const Region okPicture { ok.x - 20, ok.y - 5, 40, 10 };
                const auto before = stillPicture (run, click.title, okPicture);
                run.display.click (alert->x + row.x, alert->y + row.y);
                ASSERT_TRUE (pumpMessagesUntil ([&] { return capture (run, *alert, okPicture) != before; }))
                    << "choosing row " << click.listRow << " did not enable OK: " << run.savePicture (*alert, juce::File (TAVRA_DEVICE_SERVER_PROGRAM).getParentDirectory().getParentDirectory().getChildFile ("e2e-soundid-series-overwrite").getFullPathName());
                run.display.click (alert->x + ok.x, alert->y + ok.y);
                ASSERT_TRUE (pumpMessagesUntil ([&] { const auto now = run.display.findWindow (click.title); return ! now || now->window != alert->window; }))
                    << "the prompt stayed after OK: " << run.savePicture (*alert, juce::File (TAVRA_DEVICE_SERVER_PROGRAM).getParentDirectory().getParentDirectory().getChildFile ("e2e-soundid-series-overwrite-stayed").getFullPathName());
                continue;
            }

            const auto buttons = run.findAlertButtons (*alert, click.buttons);
            ASSERT_EQ ((int) buttons.size(), click.buttons) << run.savePicture (*alert, "e2e-soundid-series-prompt");
            run.display.click (buttons[(size_t) click.clicked].x, buttons[(size_t) click.clicked].y);
            ASSERT_TRUE (pumpMessagesUntil ([&] { const auto now = run.display.findWindow (click.title); return ! now || now->window != alert->window; }))
                << "the prompt stayed after the click: " << run.savePicture (*alert, "e2e-soundid-series-prompt-stayed");
        }

        // Reported imported only once the device has saved it, and then shown as the selected profile.
        ASSERT_TRUE (soundId.waitForReplies (repliesBefore + 2)) << run.requestLog() << run.serverLog();
        EXPECT_EQ (soundId.getReplies()[repliesBefore + 1].status, Maronel::TavraSoundId::statusOk) << run.serverLog();
        EXPECT_TRUE (run.requestLog().contains ("SET CUR entity=66 selector=8 ")) << "reported before it was saved:\n" << run.requestLog();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return currentProfileName (*client) == name.toUpperCase(); }))
            << "selected: " << currentProfileName (*client) << "; profiles: " << profileNames (*client);

        if (importedTrims.empty())
            importedTrims = trimsAtDevice();

        EXPECT_EQ (trimsAtDevice(), importedTrims) << "the device does not hold what was imported";
    };

    for (int i = 1; i <= 6; ++i)
    {
        import ("Room " + juce::String (i), { { "IMPORT PROFILE", 3, 0 }, { "SAVE NEW PROFILE", 2, 0 } });
        ASSERT_FALSE (HasFatalFailure());
    }

    for (int i = 1; i <= 6; ++i)
    {
        import ("Mix " + juce::String (i), { { "IMPORT PROFILE", 3, 1 }, { "OVERWRITE PROFILE?", 2, 0, i - 1 }, { "CONFIRM", 3, 1 } });
        ASSERT_FALSE (HasFatalFailure());
    }

    // The new profiles reset more than the device's change queue holds: the server read the device back.
    EXPECT_TRUE (run.serverLog().contains ("Change queue overflowed")) << "the run never overflowed the device's change queue";

    // Every import is a profile of its own, on the device as in the window's list.
    const auto names = juce::StringArray::fromTokens (profileNames (*client), ",", {});
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE (profileNames (*client).contains ("MIX " + juce::String (i))) << profileNames (*client);

    EXPECT_GE (names.size(), 9) << profileNames (*client);
    quitCleanly();
}

TEST_F (DeviceAndClients, AFaderMovedOnTheSurfaceSetsItsInputAtTheDeviceAndTheMixerWindowsFaderFollows)
{
    run.addPeers();
    run.leaveWindowAt ("MixerWindow", mixerWindowBounds);
    start();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (run.waitForSurfaceNode()) << run.serverLog();

    const auto mixer = openMixerWindow (run, window);
    ASSERT_TRUE (mixer.has_value()) << run.savePicture (window, "e2e-surface-mixer-keys") << "\n" << run.controlLog();
    const auto atStart = stillPicture (run, "MIXER", mic1FaderPicture);
    const auto fader = mixerParameter (*client, 0, 0, "Vol");

    // -10 dB, moved on the first strip's fader by the surface's library, from its own thread.
    run.clearRequestLog();
    ASSERT_EQ (run.surface ("fader channel_0 -10"), "ok") << run.serverLog();
    EXPECT_TRUE (run.waitForRequest (mic1InMasterMix + "00f6ffff")) << run.requestLog() << run.serverLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) fader["value"] == -10.0; })) << "the client has " << fader["value"].toString();

    waitForPicture (run, *mixer, mic1FaderPicture, [&] (const auto& p) { return p != atStart; });
    const auto moved = stillPicture (run, "MIXER", mic1FaderPicture);
    EXPECT_GT (DisplayInput::countDifferences (moved, atStart), 20u) << run.savePicture (*mixer, "e2e-surface-fader");

    quitCleanly();
}

TEST_F (DeviceAndClients, TheTavraUnpluggedAndPluggedBackWithThePeersConnectedEndsTheProgramsCleanlyAndEachLinkBindsAgain)
{
    run.addPeers();

    // Before the device goes and after it is back (the whole system started again): the window, the
    // surface's node, SoundID Reference (which finds the new listener) and the network client.
    for (const auto* life : { "plugged", "plugged back" })
    {
        SCOPED_TRACE (life);
        start();
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_TRUE (run.waitForSurfaceNode()) << run.serverLog();

        FakeSoundIdReference soundId;
        ASSERT_TRUE (soundId.connect (FakeSoundIdReference::findListener (run.soundIdServiceType))) << run.serverLog();
        ASSERT_TRUE (soundId.send (Maronel::TavraSoundId::ConnectedDevicesMessage()));
        ASSERT_TRUE (soundId.waitForReplies (1)) << run.serverLog();
        EXPECT_EQ (juce::JSON::parse (soundId.getReplies()[0].text)["connectedDevices"].size(), 1) << soundId.getReplies()[0].text;

        run.clearRequestLog();
        ASSERT_EQ (run.surface ("fader channel_0 -10"), "ok") << run.serverLog();
        EXPECT_TRUE (run.waitForRequest (mic1InMasterMix + "00f6ffff")) << run.requestLog();

        if (juce::String (life) == "plugged back")
            break;

        // The device goes with every peer connected: the server ends the control program and then itself,
        // without a crash (the server with the status of an end for its device).
        client.reset();
        ASSERT_TRUE (run.unplugTavra());
        EXPECT_EQ (run.control.waitForExit(), std::optional<int> (0)) << run.controlLog();
        EXPECT_EQ (run.server.waitForExit(), std::optional<int> (WholeSystemRun::serverEndedForItsDeviceStatus)) << run.serverLog();
        EXPECT_FALSE (run.serverLog().containsIgnoreCase ("crash")) << run.serverLog();
        EXPECT_EQ (run.controlLogFaults().joinIntoString ("\n"), juce::String());
    }

    quitCleanly();
}

TEST_P (DeviceAndClientsOverEitherLink, AStreamDeckKeyMutesARoomOutputThatTheRoomPanelShowsMutedAndAClickThereUnmutesItAndTheKeyFollows)
{
    start();
    ASSERT_FALSE (HasFatalFailure());

    // The plug-in program as the Stream Deck host starts it, with a mute key for L (output 1, item 2).
    FakeStreamDeckHost host;
    TemporaryFolder pluginConfig;
    auto plugin = host.startPlugin (TAVRA_STREAMDECK_PROGRAM, run.environment (pluginConfig));
    ASSERT_TRUE (plugin.started());
    ASSERT_TRUE (host.waitForRegistration());

    const juce::String leftMuteKey ("LEFTMUTEKEY1");
    auto* item = new juce::DynamicObject();
    item->setProperty ("item", "2");
    host.place (leftMuteKey, "com.maronel.tavra.mute", juce::var (item));
    ASSERT_TRUE (host.sendEvent ("willAppear", leftMuteKey));

    const auto keyState = [&]
    {
        const auto states = host.operations ("setState", leftMuteKey);
        return states.empty() ? -1 : (int) states.back()["payload"]["state"];
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return keyState() == 0; })) << "the key was never drawn unmuted";

    restPointer (run, window);
    const auto unmuted = stillPicture (run, mainWindowTitle, leftRoomOutputPicture);

    // Pressed on the deck: the device mutes L, the room panel shows it and the key lights.
    run.clearRequestLog();
    ASSERT_TRUE (host.sendEvent ("keyDown", leftMuteKey));
    ASSERT_TRUE (host.sendEvent ("keyUp", leftMuteKey));
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=1 channel=1 length=4 data=01000000")) << run.requestLog();
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 1, "01000000")) << "the device refused it: " << run.requestLog();
    waitForPicture (run, window, leftRoomOutputPicture, [&] (const auto& p) { return p != unmuted; });
    const auto muted = stillPicture (run, mainWindowTitle, leftRoomOutputPicture);
    EXPECT_GT (DisplayInput::countDifferences (muted, unmuted), 20u) << run.savePicture (window, "e2e-streamdeck-mute");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return keyState() == 1; })) << "the key did not light";

    // Unmuted by a click on L in the room panel: the device, the panel and the key follow.
    run.clearRequestLog();
    const auto left = WholeSystemRun::onScreen (window, leftRoomOutput);
    run.display.click (left.x, left.y);
    restPointer (run, window);
    EXPECT_TRUE (run.waitForRequest ("SET CUR entity=15 selector=1 channel=1 length=4 data=00000000")) << run.requestLog();
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 1, "00000000")) << "the device refused it: " << run.requestLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return keyState() == 0; })) << "the key stayed lit";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return capture (run, window, leftRoomOutputPicture) == unmuted; }))
        << run.savePicture (window, "e2e-streamdeck-unmute");

    host.closeConnection();
    EXPECT_EQ (plugin.waitForExit(), std::optional<int> (0));
    quitCleanly();
}

TEST_F (DeviceAndClients, TheRendererPickedInTheRendererTabSetsTheDevicesLayoutAndItsPushedLayoutShowsInTheMeterBridgeUntilAnotherTargetIsPicked)
{
    // A renderer on the network, with two layouts and the second active; it carries out a switch it is asked for.
    FakeRenderer renderer;
    renderer.confirmWrites (true);
    const auto layouts = [] (int active)
    {
        Dolby::Comms::MonitoringSpeakerLayout layout;
        layout.availableLayouts = { "[1] 5.1", "[2] 7.1.4" };
        layout.activeLayout = active;
        layout.isSwitchable = true;
        return layout;
    };
    renderer.setLayout (layouts (1));
    RendererAdvertisement advertisement (run.rendererServiceType.toStdString(), renderer.getAddress().port, "Studio Renderer");
    run.addPeers (renderer.getAddress().port);
    start();
    ASSERT_FALSE (HasFatalFailure());

    // The system panel's RENDERER tab, once the renderer is listed among its targets.
    const auto showPanel = [&] (juce::Point<int> button)
    {
        const auto p = WholeSystemRun::onScreen (window, button);
        run.display.click (p.x, p.y);
        restPointer (run, window);
        ASSERT_TRUE (run.waitForStillPicture (window));
    };

    showPanel (systemPanelButton);
    showPanel (rendererTabButton);
    ASSERT_FALSE (HasFatalFailure());

    const auto targets = [&] { return device (*client).getChildWithName ("VMs").getChildWithProperty ("vmId", 3).getNumChildren(); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return targets() == 3; })) << targets() << " targets" << run.serverLog();
    restPointer (run, window);
    const auto unconnected = stillPicture (run, mainWindowTitle, rendererTab);

    const auto pickTarget = [&] (int item)
    {
        const auto box = WholeSystemRun::onScreen (window, rendererTargetBox);
        run.display.click (box.x, box.y);
        std::optional<DisplayInput::Area> menu;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (menu = run.display.findWindow ("menu")).has_value(); }))
            << run.savePicture (window, "e2e-renderer-no-menu");
        ASSERT_TRUE (run.waitForStillPicture (*menu));

        // NONE, the renderer found, MANUAL ADDRESS: one row each.
        run.display.click (menu->x + menu->width / 2, menu->y + menu->height * (2 * item + 1) / 6);
        restPointer (run, window);
    };

    // The renderer picked: its active layout reaches the device (control 11) and the tab shows it connected.
    run.clearRequestLog();
    pickTarget (1);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (renderer.waitForConnection());
    EXPECT_TRUE (run.waitForRequest (activeLayoutAtDevice + "01000000")) << run.requestLog() << run.serverLog();
    waitForPicture (run, window, rendererTab, [&] (const auto& p) { return p != unconnected; });
    const auto connected = stillPicture (run, mainWindowTitle, rendererTab);
    EXPECT_GT (DisplayInput::countDifferences (connected, unconnected), 200u) << run.savePicture (window, "e2e-renderer-connected");

    // The renderer switches to its first layout by itself: the device follows, and so does the format the
    // speakers panel's meter bridge shows, which took it up when the renderer linked.
    showPanel (speakersPanelButton);
    ASSERT_FALSE (HasFatalFailure());
    const auto secondLayout = stillPicture (run, mainWindowTitle, meterBridge);
    run.clearRequestLog();
    renderer.pushLayout (layouts (0));
    EXPECT_TRUE (run.waitForRequest (activeLayoutAtDevice + "00000000")) << run.requestLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (int) shared::tree::findParameter (device (*client), "MonFrmt")["value"] == 0; }));
    waitForPicture (run, window, meterBridge, [&] (const auto& p) { return p != secondLayout; });
    EXPECT_GT (DisplayInput::countDifferences (stillPicture (run, mainWindowTitle, meterBridge), secondLayout), 20u)
        << run.savePicture (window, "e2e-renderer-pushed");

    // Another target picked in the tab, NONE: the link ends and the tab shows none again.
    showPanel (systemPanelButton);
    showPanel (rendererTabButton);
    ASSERT_FALSE (HasFatalFailure());
    pickTarget (0);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (renderer.waitForClose());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return capture (run, window, rendererTab) == unconnected; }))
        << run.savePicture (window, "e2e-renderer-none");

    quitCleanly();
}

// The plug-in program started by the Stream Deck host, bound through the device server to a TAVRA (simulated,
// or emulated on usbfs for the server over the Linux driver library): keys and dials reach the device, the
// device's changes reach the keys.

#include "tests/support/MessageLoop.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/streamdeck/FakeStreamDeckHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

using namespace tavra::test;

namespace
{
    // The TAVRA's master output and two of its controls.
    constexpr int masterOutput = 15, muteSelector = 1;
    const juce::String muteOn ("SET CUR entity=15 selector=1 channel=0 length=4 data=01000000");
    const juce::String masterVolumeSet ("SET CUR entity=15 selector=2 channel=0");

    const juce::String muteKey ("MUTEKEY0001"), volumeDial ("VOLUMEDIAL01");

    juce::var settings (std::initializer_list<std::pair<const char*, const char*>> members)
    {
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            object->setProperty (name, value);

        return juce::var (object);
    }

    class StreamDeckSystem : public ::testing::Test
    {
    protected:
        explicit StreamDeckSystem (WholeSystemRun::Link link = WholeSystemRun::Link::simulatedDriver) : run (link) {}

        void startPlugin()
        {
            plugin = host.startPlugin (TAVRA_STREAMDECK_PROGRAM, run.environment (pluginConfig));
            ASSERT_TRUE (plugin.started());
            ASSERT_TRUE (host.waitForRegistration()) << "no registration first: " << received() << pluginLog();
        }

        /** The plug-in's log of its latest start. */
        juce::String pluginLog() const
        {
            const auto logs = pluginConfig.getChildFile ("com.maronel.maronel-plugin")
                                  .findChildFiles (juce::File::findFiles, false, "TavraSDPlgn_Log_2*.txt");
            juce::File newest;

            for (const auto& file : logs)
                if (newest == juce::File() || file.getFileName() > newest.getFileName())
                    newest = file;

            return newest.existsAsFile() ? newest.loadFileAsString() : juce::String();
        }

        bool waitForLog (const juce::String& text) const
        {
            return pumpMessagesUntil ([&] { return pluginLog().contains (text); });
        }

        juce::String received() const
        {
            return "\nreceived:\n" + juce::StringArray (host.received().data(), (int) host.received().size()).joinIntoString ("\n") + "\n";
        }

        /** The last state the plug-in set for a context, -1 when none. */
        int lastState (const juce::String& context) const
        {
            const auto states = host.operations ("setState", context);
            return states.empty() ? -1 : (int) states.back()["payload"]["state"];
        }

        /** The device server without a device, and the plug-in registered with the host. */
        void startServerAndPlugin()
        {
            ASSERT_TRUE (run.startServer()) << run.serverLog();
            startPlugin();
        }

        void startBound()
        {
            ASSERT_TRUE (run.isUsable()) << "no emulated usbfs: run it under umockdev-wrapper";
            ASSERT_TRUE (run.startServer()) << run.serverLog();
            ASSERT_TRUE (run.plugTavra()) << run.serverLog();
            startPlugin();
            ASSERT_FALSE (HasFatalFailure());
            ASSERT_TRUE (waitForLog ("Device added: ")) << pluginLog();
        }

        /** The master mute key placed on the deck and shown, its state drawn. */
        void showMuteKey()
        {
            host.place (muteKey, "com.maronel.tavra.mute", settings ({ { "item", "1" } }));
            ASSERT_TRUE (host.sendEvent ("willAppear", muteKey));
            ASSERT_TRUE (host.waitForOperations ("setState", 1, muteKey)) << received() << pluginLog();
        }

        void pressKey (const juce::String& context)
        {
            ASSERT_TRUE (host.sendEvent ("keyDown", context));
            ASSERT_TRUE (host.sendEvent ("keyUp", context));
        }

        /** The host quits; the plug-in must end by itself with 0. */
        void quitHost()
        {
            host.closeConnection();
            EXPECT_EQ (plugin.waitForExit(), 0) << pluginLog();
        }

        WholeSystemRun run;
        FakeStreamDeckHost host;
        TemporaryFolder pluginConfig;
        RunningProgram plugin;
    };

    /** The same, with the TAVRA reached through the simulated driver or over usbfs. */
    class StreamDeckSystemOverEitherLink : public ::testing::WithParamInterface<WholeSystemRun::Link>, public StreamDeckSystem
    {
    protected:
        StreamDeckSystemOverEitherLink() : StreamDeckSystem (GetParam()) {}
    };

    INSTANTIATE_TEST_SUITE_P (Tavra, StreamDeckSystemOverEitherLink,
                              ::testing::Values (WholeSystemRun::Link::simulatedDriver, WholeSystemRun::Link::usbfs),
                              [] (const auto& info) { return WholeSystemRun::nameOf (info.param); });
}

TEST_P (StreamDeckSystemOverEitherLink, AMuteKeyPressedAtTheHostMutesTheDeviceAndTheKeyLightsAsAFrontPanelChangeLightsIt)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (lastState (muteKey), 0);

    run.clearRequestLog();
    pressKey (muteKey);
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << pluginLog();
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 0, "01000000")) << "the device refused it: " << run.requestLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return lastState (muteKey) == 1; })) << received();

    // Unmuted and muted again at the device's own front panel: the key follows each.
    for (const auto& [hex, state] : { std::pair { "00000000", 0 }, std::pair { "01000000", 1 } })
    {
        ASSERT_TRUE (run.setAtDevice (masterOutput, muteSelector, 0, hex));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return lastState (muteKey) == state; })) << hex << received();
    }

    EXPECT_TRUE (host.operations ("logMessage").size() > 0) << "nothing reached the host's log";
    quitHost();
}

TEST_F (StreamDeckSystem, AKeyTheHostHidesGetsStateZeroAndALaterPressOnItShowsTheAlertAndWritesNothing)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());

    host.clearReceived();
    ASSERT_TRUE (host.sendEvent ("willDisappear", muteKey));
    ASSERT_TRUE (host.waitForOperations ("setState", 1, muteKey)) << received() << pluginLog();
    EXPECT_EQ (lastState (muteKey), 0);

    run.clearRequestLog();
    pressKey (muteKey);
    EXPECT_TRUE (host.waitForOperations ("showAlert", 1, muteKey)) << received() << pluginLog();
    EXPECT_FALSE (run.requestLog().contains (muteOn)) << "the press on the hidden key was written";

    // Shown again, the key acts.
    run.clearRequestLog();
    host.clearReceived();
    ASSERT_TRUE (host.sendEvent ("willAppear", muteKey));
    ASSERT_TRUE (host.waitForOperations ("setState", 1, muteKey)) << received() << pluginLog();
    pressKey (muteKey);
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << pluginLog();
    quitHost();
}

TEST_F (StreamDeckSystem, APressThatArrivesWithItsKeysGoingInOneBurstStillReachesTheDevice)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());

    run.clearRequestLog();
    ASSERT_TRUE (host.sendEvent ("keyDown", muteKey));
    ASSERT_TRUE (host.sendEvent ("keyUp", muteKey));
    ASSERT_TRUE (host.sendEvent ("willDisappear", muteKey));
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << received() << pluginLog();
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 0, "01000000")) << run.requestLog();
    quitHost();
}

TEST_F (StreamDeckSystem, APressWhileThePluginIsBusyWithLongSettingsStillReachesTheDeviceWhenItsKeyGoesRightAfter)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());

    // Another key's settings answer of about 239 KB, in 20 000 members, keeps the plug-in busy reading it
    // while the press comes, and the key goes a few milliseconds later, as a host switching pages does.
    // (The pauses only pace the host; whenever each event arrives, the press must reach the device.)
    auto longSettings = settings ({ { "item", "1" } });

    for (int i = 0; i < 20000; ++i)
        longSettings.getDynamicObject()->setProperty ("member" + juce::String (i), i);
    host.place ("LONGSETTINGS", "com.maronel.tavra.mute", longSettings);
    run.clearRequestLog();
    ASSERT_TRUE (host.sendEvent ("didReceiveSettings", "LONGSETTINGS"));
    std::this_thread::sleep_for (std::chrono::milliseconds (8));
    pressKey (muteKey);
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_TRUE (host.sendEvent ("willDisappear", muteKey));
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << pluginLog();
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 0, "01000000")) << run.requestLog();
    quitHost();
}

TEST_F (StreamDeckSystem, APressOnTheOldestOfAsManyKeysAsThePluginKeepsReachesTheDeviceWhileANewKeyArrives)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());

    // The mute key is the oldest of 512 keys, each drawn.
    constexpr int others = 511;

    for (int i = 0; i < others; ++i)
    {
        host.place ("DIM" + juce::String (i), "com.maronel.tavra.dim", settings ({}));
        ASSERT_TRUE (host.sendEvent ("willAppear", "DIM" + juce::String (i)));
    }

    ASSERT_TRUE (waitUntil ([&] { return host.hasReceivedSince (0, "\"DIM" + juce::String (others - 1) + "\""); })) << pluginLog();

    run.clearRequestLog();
    host.place ("NEWKEY", "com.maronel.tavra.dim", settings ({}));
    pressKey (muteKey);
    ASSERT_TRUE (host.sendEvent ("willAppear", "NEWKEY"));
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << pluginLog();
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 0, "01000000")) << run.requestLog();
    quitHost();
}

TEST_F (StreamDeckSystem, ADialTurnThatArrivesWithItsDialGoingStillReachesTheDevice)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    host.place (volumeDial, "com.maronel.tavra.volume", settings ({ { "item", "1" } }));
    ASSERT_TRUE (host.sendEvent ("willAppear", volumeDial));
    ASSERT_TRUE (host.waitForOperations ("setFeedback", 1, volumeDial)) << received() << pluginLog();

    run.clearRequestLog();
    auto turn = std::make_unique<juce::DynamicObject>();
    turn->setProperty ("ticks", -3);
    turn->setProperty ("pressed", false);
    ASSERT_TRUE (host.sendEvent ("dialRotate", volumeDial, juce::var (turn.release())));
    ASSERT_TRUE (host.sendEvent ("willDisappear", volumeDial));
    EXPECT_TRUE (run.waitForRequest (masterVolumeSet)) << run.requestLog() << pluginLog();
    quitHost();
}

TEST_F (StreamDeckSystem, ADialTurnedAtTheHostChangesTheMasterVolumeAtTheDevice)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    host.place (volumeDial, "com.maronel.tavra.volume", settings ({ { "item", "1" } }));
    ASSERT_TRUE (host.sendEvent ("willAppear", volumeDial));
    ASSERT_TRUE (host.waitForOperations ("setFeedback", 1, volumeDial)) << received() << pluginLog();

    run.clearRequestLog();
    auto turn = std::make_unique<juce::DynamicObject>();
    turn->setProperty ("ticks", -3);
    turn->setProperty ("pressed", false);
    ASSERT_TRUE (host.sendEvent ("dialRotate", volumeDial, juce::var (turn.release())));
    EXPECT_TRUE (run.waitForRequest (masterVolumeSet)) << run.requestLog() << pluginLog();
    quitHost();
}

TEST_F (StreamDeckSystem, EventsBeforeTheDeviceAreDroppedAndTheirKeysBindWithTheirSettingsWhenItComes)
{
    startServerAndPlugin();
    ASSERT_FALSE (HasFatalFailure());

    // No device yet: the key is noted, its press goes nowhere.
    host.place (muteKey, "com.maronel.tavra.mute", settings ({ { "item", "1" } }));
    ASSERT_TRUE (host.sendEvent ("willAppear", muteKey));
    pressKey (muteKey);

    ASSERT_TRUE (run.plugTavra()) << run.serverLog();
    ASSERT_TRUE (waitForLog ("Device added: ")) << pluginLog();

    // Noted twice, asked for twice; the host's answers bind the key and draw it.
    EXPECT_TRUE (host.waitForOperations ("getSettings", 2, muteKey)) << received();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return lastState (muteKey) == 0; })) << received();
    EXPECT_FALSE (run.requestLog().contains (muteOn)) << "a press made before the device reached it";

    run.clearRequestLog();
    pressKey (muteKey);
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << pluginLog();
    quitHost();
}

TEST_F (StreamDeckSystem, KeysShowTheyAreUnavailableWhileTheDeviceIsUnpluggedAndWorkAgainOnceItIsBackWithItsServer)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());

    // The TAVRA's going ends its server; the plug-in stays and waits for both.
    host.clearReceived();
    ASSERT_TRUE (run.unplugTavra());
    EXPECT_EQ (run.server.waitForExit(), tavra::test::WholeSystemRun::serverEndedForItsDeviceStatus) << run.serverLog();
    EXPECT_TRUE (waitForLog ("Device removed: ")) << pluginLog();
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        for (const auto& image : host.operations ("setImage", muteKey))
            if (image["payload"]["image"].toString().contains ("unavailable"))
                return true;

        return false;
    })) << received();

    EXPECT_TRUE (host.isConnected());
    ASSERT_TRUE (run.startServer()) << run.serverLog();
    ASSERT_TRUE (run.plugTavra()) << run.serverLog();
    EXPECT_TRUE (host.waitForOperations ("getSettings", 1, muteKey)) << received() << pluginLog();

    run.clearRequestLog();
    pressKey (muteKey);
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << pluginLog();
    quitHost();
}

TEST_F (StreamDeckSystem, AVolumeDialSaysOnItsOwnScreenThatTheDeviceIsUnpluggedAndShowsTheVolumeAgainOnceItIsBack)
{
    // Shown as OpenDeck shows it: only the layout's items make the dial's screen.
    host.usePackage (juce::File (TAVRA_STREAMDECK_BUILT_PACKAGE_DIR));
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    host.place (volumeDial, "com.maronel.tavra.volume", settings ({ { "item", "1" } }));
    ASSERT_TRUE (host.sendEvent ("willAppear", volumeDial));
    const auto screen = [&] { return host.shownFeedback (volumeDial)["image"]; };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen().startsWith ("data:image/svg"); })) << received() << pluginLog();

    ASSERT_TRUE (run.unplugTavra());
    EXPECT_EQ (run.server.waitForExit(), tavra::test::WholeSystemRun::serverEndedForItsDeviceStatus) << run.serverLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen().contains ("unavailable"); })) << screen() << received();
    EXPECT_TRUE (host.undrawablePictures().isEmpty()) << host.undrawablePictures().joinIntoString ("\n");

    ASSERT_TRUE (run.startServer()) << run.serverLog();
    ASSERT_TRUE (run.plugTavra()) << run.serverLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen().startsWith ("data:image/svg"); })) << screen() << received() << pluginLog();
    quitHost();
}

TEST_F (StreamDeckSystem, ThePluginEndsWithZeroWhenTheHostClosesAndClosesAsGoingAwayWhenAskedToQuit)
{
    startServerAndPlugin();
    ASSERT_FALSE (HasFatalFailure());
    quitHost();
    EXPECT_TRUE (pluginLog().contains ("systemRequestedQuit")) << pluginLog();

    // Asked to quit by the system, it closes the connection itself.
    startPlugin();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (waitForLog ("Command line: "));
    plugin.signal (SIGTERM);
    EXPECT_EQ (plugin.waitForExit(), 0) << pluginLog();
    EXPECT_EQ (host.getCloseCode(), 1001);
    EXPECT_EQ (host.getCloseReason(), "Stopping connection");
}

TEST_F (StreamDeckSystem, ACommandLineThatIsNotTheHostsEndsThePluginWithMinusOne)
{
    auto words = host.commandLine (TAVRA_STREAMDECK_PROGRAM);
    const std::vector<std::vector<std::string>> badLines {
        { words.begin(), words.end() - 1 },                                       // seven words: no -info value
        { words[0], "-port", "x80", words[3], words[4], words[5], words[6], words[7], words[8] },
        { words[0], "-port", words[2], "-pluginUUID", words[4], "-registerEvent", words[6], "-language", "en" },  // no -info
    };

    for (const auto& line : badLines)
    {
        RunningProgram bad (line, run.environment (pluginConfig));
        EXPECT_EQ (bad.waitForExit(), 255) << line[1] << " " << line[2];
        EXPECT_TRUE (pluginLog().contains ("Invalid command line arguments")) << pluginLog();
    }

    EXPECT_FALSE (host.isConnected());
}

TEST_F (StreamDeckSystem, ASecondStartHandsOverToTheRunningPluginAndEnds)
{
    startServerAndPlugin();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (waitForLog ("Command line: "));

    auto second = host.startPlugin (TAVRA_STREAMDECK_PROGRAM, run.environment (pluginConfig));
    EXPECT_EQ (second.waitForExit(), 0);
    EXPECT_TRUE (waitForLog ("Another instance started")) << pluginLog();
    EXPECT_TRUE (host.isConnected());
    quitHost();
}

TEST_F (StreamDeckSystem, AHostFloodingKeysIsStillAnsweredAndThePluginEndsPromptlyWhenTheHostCloses)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());

    // 100 000 keys the host says appeared, each its own context, as fast as the socket takes them (fewer in
    // an instrumented build, which handles each many times slower).
    constexpr int numKeys = TAVRA_SANITIZED_BUILD ? 20000 : 100000;

    for (int i = 0; i < numKeys; ++i)
        ASSERT_TRUE (host.send ("{\"event\":\"willAppear\",\"action\":\"com.maronel.tavra.dim\",\"context\":\"flood" + juce::String (i)
                                + "\",\"device\":\"deck\",\"payload\":{\"settings\":{},\"coordinates\":{\"column\":0,\"row\":0}}}"));

    // A key placed after the flood is still served, and the plug-in kept only a bounded number of keys.
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (pluginLog().contains ("Too many Stream Deck keys")) << pluginLog();

#if ! TAVRA_SANITIZED_BUILD   // the sanitizer's shadow memory and quarantine say nothing of what the plug-in keeps
    const auto status = juce::File ("/proc/" + juce::String (plugin.getProcessId()) + "/status").loadFileAsString();
    const auto peakKb = status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();
    EXPECT_LT (peakKb, 100 * 1024) << "the flood grew the plug-in to " << peakKb << " kB";
#endif

    quitHost();
}

namespace
{
    /** The plug-in process's peak resident memory so far, in kB (VmHWM). */
    long long peakResidentKb (const RunningProgram& program)
    {
        const auto status = juce::File ("/proc/" + juce::String (program.getProcessId()) + "/status").loadFileAsString();
        return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();
    }
}

TEST_F (StreamDeckSystem, KeysAndDialsBoundAgainDuringAFloodShowTheDeviceWithinTwoSecondsOfItsEnd)
{
    host.usePackage (juce::File (TAVRA_STREAMDECK_BUILT_PACKAGE_DIR));
    startBound();
    ASSERT_FALSE (HasFatalFailure());
    showMuteKey();
    ASSERT_FALSE (HasFatalFailure());
    host.place (volumeDial, "com.maronel.tavra.volume", settings ({ { "item", "1" } }));
    ASSERT_TRUE (host.sendEvent ("willAppear", volumeDial));
    const auto screen = [&] { return host.shownFeedback (volumeDial)["image"]; };
    const auto keyShown = [&] { return lastState (muteKey) == 0 && ! host.shownImage (muteKey).contains ("unavailable"); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen().startsWith ("data:image/svg") && keyShown(); })) << received() << pluginLog();

    ASSERT_TRUE (run.unplugTavra());
    EXPECT_EQ (run.server.waitForExit(), tavra::test::WholeSystemRun::serverEndedForItsDeviceStatus) << run.serverLog();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen().contains ("unavailable") && host.shownImage (muteKey).contains ("unavailable"); }))
        << screen() << received();

    // Keys of another page come and go as fast as the plug-in's socket takes them, from before the TAVRA is back
    // until 100 000 events after the plug-in asked for the keys' settings (fewer in an instrumented build).
    constexpr int eventsAfterTheAsk = TAVRA_SANITIZED_BUILD ? 20000 : 100000;
    const auto asked = host.receivedCount();
    std::atomic<bool> stop { false }, failed { false };
    std::atomic<int> afterTheAsk { -1 };

    std::thread flood ([&]
    {
        for (int i = 0; ! stop && afterTheAsk < eventsAfterTheAsk; ++i)
        {
            // As fast as the socket takes them: what waits at the host is not sent yet.
            while (host.unsentBytes() > 256 * 1024 && ! stop)
                std::this_thread::yield();

            for (const auto* event : { "willAppear", "willDisappear" })
                if (! host.send ("{\"event\":\"" + juce::String (event) + "\",\"action\":\"com.maronel.tavra.dim\",\"context\":\"page" + juce::String (i)
                                 + "\",\"device\":\"deck\",\"payload\":{\"settings\":{},\"coordinates\":{\"column\":1,\"row\":0}}}"))
                    failed = true;

            if (afterTheAsk >= 0)
                afterTheAsk += 2;
            else if (i % 500 == 0 && host.hasReceivedSince (asked, "\"getSettings\"") && host.hasReceivedSince (asked, volumeDial))
                afterTheAsk = 0;
        }
    });

    const auto replugged = run.startServer() && run.plugTavra();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return afterTheAsk >= eventsAfterTheAsk; })) << "the plug-in never asked for the keys' settings" << pluginLog();
    stop = true;
    flood.join();
    ASSERT_TRUE (replugged) << run.serverLog();
    ASSERT_FALSE (failed) << "the host could not send";

    // Two seconds in the build users run; the sanitizers make the plug-in and the server a few times slower.
    constexpr int settleMs = TAVRA_SANITIZED_BUILD ? 6000 : 2000;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen().startsWith ("data:image/svg") && keyShown(); }, settleMs))
        << settleMs << " ms after the flood, the dial shows " << screen().substring (0, 80) << ", the key " << host.shownImage (muteKey).substring (0, 80)
        << " in state " << lastState (muteKey) << pluginLog();
    quitHost();
}

TEST_F (StreamDeckSystem, SixHundredKeysWithLongSettingsAreShownAndKeepThePluginUnderSixtyFourMegabytes)
{
    startBound();
    ASSERT_FALSE (HasFatalFailure());

    // Settings of 200 KB each, under the host's 256 KB: whatever an inspector may keep there.
    constexpr int numKeys = 600;
    const auto padding = juce::String::repeatedString ("x", 200 * 1024);

    for (int i = 0; i < numKeys; ++i)
    {
        auto keySettings = settings ({ { "item", "1" } });
        keySettings.getDynamicObject()->setProperty ("note", padding);
        host.place ("LONG" + juce::String (i), "com.maronel.tavra.mute", keySettings);
        ASSERT_TRUE (host.sendEvent ("willAppear", "LONG" + juce::String (i)));
    }

    // The newest keys, as many as the plug-in keeps, each shown its state.
    std::set<juce::String> shown;
    size_t read = 0;
    const auto newestShown = [&]
    {
        const auto texts = host.received();

        for (; read < texts.size(); ++read)
            if (texts[read].contains ("\"setState\""))
                shown.insert (juce::JSON::parse (texts[read])["context"].toString());

        for (int i = numKeys - 512; i < numKeys; ++i)   // the plug-in keeps 512
            if (shown.count ("LONG" + juce::String (i)) == 0)
                return false;

        return true;
    };

    EXPECT_TRUE (waitUntil (newestShown)) << shown.size() << " keys shown" << pluginLog();

#if ! TAVRA_SANITIZED_BUILD   // the sanitizer's shadow memory and quarantine say nothing of what the plug-in keeps
    const auto peakKb = peakResidentKb (plugin);
    EXPECT_LT (peakKb, 64 * 1024) << "the keys grew the plug-in to " << peakKb << " kB";
#endif

    quitHost();
}

namespace
{
    /** Many keys placed at once, more than the plug-in keeps. */
    class StreamDeckSystemWithManyKeys : public ::testing::WithParamInterface<int>, public StreamDeckSystem
    {
    };

    INSTANTIATE_TEST_SUITE_P (Keys, StreamDeckSystemWithManyKeys, ::testing::Values (600, 3000));
}

TEST_P (StreamDeckSystemWithManyKeys, EveryKeyKeptShowsTheDeviceWithinTwoSecondsOfAFrontPanelChangeTheOthersShowNotLiveAndAPressWritesTheChange)
{
    host.usePackage (juce::File (TAVRA_STREAMDECK_BUILT_PACKAGE_DIR));
    startBound();
    ASSERT_FALSE (HasFatalFailure());

    const auto numKeys = GetParam();
    const auto key = [] (int i) { return "MANY" + juce::String (i); };

    for (int i = 0; i < numKeys; ++i)
        host.place (key (i), "com.maronel.tavra.mute", settings ({ { "item", "1" } }));

    for (int i = 0; i < numKeys; ++i)
        ASSERT_TRUE (host.sendEvent ("willAppear", key (i)));

    // A key kept shows the plug-in's pictures of its states; one not kept, "not live" in every state.
    const auto isNotLive = [&] (int i) { return host.shownImage (key (i)).contains ("not_live"); };
    const auto isKept = [&] (int i) { return host.shownImage (key (i)).startsWith ("data:"); };
    const auto count = [&] (const std::function<bool (int)>& holds)
    {
        int n = 0;

        for (int i = 0; i < numKeys; ++i)
            n += holds (i) ? 1 : 0;

        return n;
    };
    const auto describe = [&]
    {
        return juce::String (count (isKept)) + " kept, " + juce::String (count (isNotLive)) + " not live of " + juce::String (numKeys);
    };

    ASSERT_TRUE (pumpMessagesUntil ([&] { return count ([&] (int i) { return isKept (i) || isNotLive (i); }) == numKeys; }, 60000))
        << "keys left undrawn: " << describe() << pluginLog();
    EXPECT_LE (count (isKept), 512);
    EXPECT_TRUE (isKept (numKeys - 1)) << "the newest key is not kept";
    EXPECT_TRUE (host.undrawablePictures().isEmpty()) << host.undrawablePictures().joinIntoString ("\n");

    // Muted at the front panel: within two seconds every key kept shows it, every other still "not live".
    ASSERT_TRUE (run.setAtDevice (masterOutput, muteSelector, 0, "01000000"));
    const auto showsTheDevice = [&] (int i) { return isKept (i) ? host.shownState (key (i)) == 1 : isNotLive (i); };
    EXPECT_TRUE (pumpMessagesUntil ([&] { return count (showsTheDevice) == numKeys; }, 2000))
        << count (showsTheDevice) << " of " << numKeys << " show the device; " << describe();

    // A press on a key not kept unmutes, as one on a key kept does: each writes what the device does not hold.
    const juce::String muteOff ("SET CUR entity=15 selector=1 channel=0 length=4 data=00000000");
    int notKept = 0;

    while (notKept < numKeys && ! isNotLive (notKept))
        ++notKept;

    ASSERT_LT (notKept, numKeys) << describe();
    run.clearRequestLog();
    pressKey (key (notKept));
    EXPECT_TRUE (run.waitForRequest (muteOff)) << run.requestLog() << pluginLog();
    EXPECT_FALSE (run.requestLog().contains (muteOn)) << "a press on a key not kept wrote what the device held";
    EXPECT_TRUE (run.waitForAtDevice (masterOutput, muteSelector, 0, "00000000")) << run.requestLog();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return isKept (notKept) && host.shownState (key (notKept)) == 0; })) << "the pressed key does not show the device";

    run.clearRequestLog();
    pressKey (key (numKeys - 1));
    EXPECT_TRUE (run.waitForRequest (muteOn)) << run.requestLog() << pluginLog();
    quitHost();
}

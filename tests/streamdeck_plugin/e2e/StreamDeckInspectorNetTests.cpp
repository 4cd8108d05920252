// The plug-in as OpenDeck runs it from its package, with a simulated TAVRA behind the device server:
// every action kind set up through its settings page in headless Chromium, then pressed or turned,
// and the key shows what the device holds after each step.

#include "HeadlessChromium.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/e2e/WholeSystemRun.h"
#include "tests/support/streamdeck/FakeStreamDeckHost.h"
#include "tests/support/usb/EmulatedUsbBus.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    const juce::File package (TAVRA_STREAMDECK_BUILT_PACKAGE_DIR);

    juce::var readSteps()
    {
        return juce::JSON::parse (juce::File (TAVRA_STREAMDECK_FIXTURE_DIR).getChildFile ("inspector-steps.json"))["steps"];
    }

    /** The on/off value the TAVRA was last set to, from the request log's "SET CUR ... data=": its first byte. */
    std::optional<bool> lastSetValue (const juce::String& requestLog)
    {
        const auto lines = juce::StringArray::fromLines (requestLog);

        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("SET CUR") && lines[i].contains ("data="))
                return lines[i].fromFirstOccurrenceOf ("data=", false, false).substring (0, 2).getHexValue32() != 0;

        return std::nullopt;
    }

    juce::String quoted (const juce::String& text)
    {
        return juce::JSON::toString (juce::var (text));
    }

    class StreamDeckInspectors : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! HeadlessChromium::findProgram())
                GTEST_SKIP() << "Chromium is not installed (scripts/install-deps.sh installs it)";

            host.usePackage (package);
            ASSERT_TRUE (chromium.isRunning());
            ASSERT_TRUE (chromium.answersWithin (4 * waitLimitMs)) << chromium.describe ({});
            ASSERT_TRUE (run.startServer()) << run.serverLog();
            ASSERT_TRUE (run.plugTavra()) << run.serverLog();
            startPlugin();
        }

        void TearDown() override
        {
            host.closeConnection();

            if (plugin.started())
            {
                EXPECT_EQ (plugin.waitForExit(), 0);
            }
        }

        void startPlugin()
        {
            // OpenDeck runs the package's own program, CodePathLin, in the package's folder.
            const auto program = package.getChildFile (juce::JSON::parse (package.getChildFile ("manifest.json"))["CodePathLin"].toString());
            plugin = host.startPlugin (program.getFullPathName().toStdString(), run.environment (pluginConfig));
            ASSERT_TRUE (plugin.started());
            ASSERT_TRUE (host.waitForRegistration()) << received();
            ASSERT_TRUE (waitForLog ("Device added: ")) << pluginLog();
        }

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
            auto texts = host.received();
            juce::StringArray lines;

            for (size_t i = texts.size() > 40 ? texts.size() - 40 : 0; i < texts.size(); ++i)
                lines.add (texts[i].substring (0, 300));

            return "\nlast received:\n" + lines.joinIntoString ("\n") + "\n";
        }

        /** The step's page opened in Chromium and connected to the host as the host connects it; without
            retries, a page asks only when it opens and as answers come (on a loaded machine an answer may
            take longer than the page waits before it asks again).
        */
        juce::String openInspector (const juce::var& step, bool retries = true)
        {
            const auto context = step["context"].toString();
            const auto session = chromium.openPage ("file://" + package.getChildFile ("pi/inspector.html").getFullPathName());
            EXPECT_TRUE (session.isNotEmpty());
            EXPECT_TRUE (chromium.waitFor (session, "typeof window.connectElgatoStreamDeckSocket === 'function'")) << chromium.describe (session);

            // Every event the page receives is noted before the page handles it, and every list it asks for.
            juce::String error;
            chromium.evaluate (session, "(() => { window.eventsReceived = []; window.listsAsked = []; "
                                        "window.WebSocket = class extends WebSocket { "
                                        "constructor (url) { super (url); this.addEventListener ('message', "
                                        "(e) => window.eventsReceived.push (JSON.parse (e.data).event)); } "
                                        "send (text) { const m = JSON.parse (text); "
                                        "if (m.event === 'sendToPlugin') window.listsAsked.push (m.payload.event); super.send (text); } }; })()", &error);
            EXPECT_TRUE (error.isEmpty()) << error;

            if (! retries)
                chromium.evaluate (session, "void (window.setTimeout = () => 0)", &error);

            const auto controller = step.hasProperty ("controller") ? step["controller"].toString() : juce::String ("Keypad");
            chromium.evaluate (session, "connectElgatoStreamDeckSocket (" + host.inspectorArguments (context, controller) + ")", &error);
            EXPECT_TRUE (error.isEmpty()) << error;
            EXPECT_TRUE (host.waitForInspector (context)) << context;
            return session;
        }

        /** Picks a choice in the page as a user does: the option selected, then its change event. */
        void choose (const juce::String& session, const juce::String& field, const juce::String& choice)
        {
            const auto select = "document.getElementById (" + quoted (field) + ")";
            const auto option = choice.startsWithChar ('#')
                ? select + ".options[" + choice.substring (1) + "]"
                : select + ".querySelector ('option[value=" + quoted (choice).replace ("\"", "\\\"") + "]')";
            const auto ready = select + " && ! " + select + ".disabled && " + option;

            ASSERT_TRUE (chromium.waitFor (session, ready))
                << field << " " << choice << " never offered: "
                << chromium.evaluate (session, "document.body.innerText").toString() << received() << pluginLog();

            juce::String error;
            chromium.evaluate (session, "(() => { const s = " + select + "; s.value = " + option + ".value; "
                                        "s.dispatchEvent (new Event ('change')); return s.value; })()", &error);
            ASSERT_TRUE (error.isEmpty()) << error;
        }

        void pressKey (const juce::String& context)
        {
            ASSERT_TRUE (host.sendEvent ("keyDown", context));
            ASSERT_TRUE (host.sendEvent ("keyUp", context));
        }

        /** The key shows the on/off value the device was last set to. */
        bool agrees (const juce::String& context) const
        {
            const auto value = lastSetValue (run.requestLog());
            return value.has_value() && host.shownState (context) == (*value ? 1 : 0);
        }

        /** The key's picture is one the host can show: drawn by the plug-in or found in the package. */
        void expectPictureShown (const juce::String& context)
        {
            const auto image = host.shownImage (context);
            EXPECT_TRUE (image.startsWith ("data:image/") || juce::File (image).existsAsFile()) << context << ": " << image.substring (0, 80);
        }

        /** One step of the table: set up through the page, then used. */
        void runStep (const juce::var& step)
        {
            const auto context = step["context"].toString();
            SCOPED_TRACE (context.toStdString());
            host.place (context, step["action"].toString(), juce::var (new juce::DynamicObject()));
            ASSERT_TRUE (host.sendEvent ("willAppear", context));

            const auto session = openInspector (step);
            ASSERT_TRUE (session.isNotEmpty());

            for (const auto& pick : *step["choose"].getArray())
            {
                choose (session, pick[0].toString(), pick[1].toString());
                ASSERT_FALSE (HasFatalFailure());
            }

            // The settings the page stored are what the host holds and what the plug-in binds.
            if (auto* expected = step["settings"].getDynamicObject())
            {
                for (const auto& member : expected->getProperties())
                    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.storedSettings (context)[member.name] == member.value; }))
                        << member.name.toString() << ": " << juce::JSON::toString (host.storedSettings (context), true);
            }

            for (const auto& pick : *step["choose"].getArray())
                EXPECT_TRUE (pumpMessagesUntil ([&] { return host.storedSettings (context)[juce::Identifier (pick[0].toString())].toString().isNotEmpty(); }))
                    << pick[0].toString() << ": " << juce::JSON::toString (host.storedSettings (context), true);

            for (const auto& press : *step["press"].getArray())
            {
                run.clearRequestLog();
                const auto kind = press.toString();

                if (kind == "key" && (bool) step["toggles"])
                {
                    // Held until the device has answered, as a finger does: the key up comes after the key
                    // showed the device's value, and must not turn it into the opposite.
                    ASSERT_TRUE (host.sendEvent ("keyDown", context));
                    ASSERT_TRUE (run.waitForRequest ("SET CUR")) << run.requestLog() << received() << pluginLog();
                    EXPECT_TRUE (pumpMessagesUntil ([&] { return agrees (context); })) << run.requestLog() << received();
                    const auto statesBefore = host.operations ("setState", context).size();
                    ASSERT_TRUE (host.sendEvent ("keyUp", context));
                    EXPECT_TRUE (host.waitForOperations ("setState", statesBefore + 1, context)) << received();
                }
                else if (kind == "key")
                {
                    pressKey (context);
                }
                else if (kind == "dial")
                {
                    auto* turn = new juce::DynamicObject();
                    turn->setProperty ("ticks", step["ticks"]);
                    turn->setProperty ("pressed", false);
                    ASSERT_TRUE (host.sendEvent ("dialRotate", context, juce::var (turn)));
                }
                else
                {
                    ASSERT_TRUE (host.sendEvent ("dialDown", context));
                    ASSERT_TRUE (host.sendEvent ("dialUp", context));
                }

                ASSERT_TRUE (run.waitForRequest ("SET CUR")) << kind << " reached no device\n" << run.requestLog() << received() << pluginLog();

                if ((bool) step["toggles"])
                {
                    // The device's value settles and the key shows it, whatever the host flipped itself.
                    EXPECT_TRUE (pumpMessagesUntil ([&] { return agrees (context); }))
                        << "device " << run.requestLog() << " key state " << host.shownState (context) << received();
                }

                if (kind == "push")
                {
                    const auto muted = lastSetValue (run.requestLog()).value_or (false);
                    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.shownBackgrounds (context)["background"] == (muted ? "#bc283d" : "#141414"); }))
                        << received();
                }

                expectPictureShown (context);
            }
        }

        juce::var stepOf (const juce::String& context) const
        {
            const auto steps = readSteps();

            for (const auto& step : *steps.getArray())
                if (step["context"] == context)
                    return step;

            return {};
        }

        WholeSystemRun run;
        FakeStreamDeckHost host;
        TemporaryFolder pluginConfig;
        RunningProgram plugin;
        HeadlessChromium chromium;
    };
}

TEST_F (StreamDeckInspectors, EveryActionIsSetUpThroughItsPageAndItsKeyShowsTheDeviceAfterEachStepAndAfterAReplug)
{
    const auto steps = readSteps();
    ASSERT_TRUE (steps.isArray());

    for (const auto& step : *steps.getArray())
    {
        runStep (step);
        ASSERT_FALSE (HasFatalFailure());
    }

    // The TAVRA unplugged ends its server; every key says so, and shows itself again once both are back.
    ASSERT_TRUE (run.unplugTavra());
    EXPECT_EQ (run.server.waitForExit(), tavra::test::WholeSystemRun::serverEndedForItsDeviceStatus) << run.serverLog();

    for (const auto& step : *steps.getArray())
        EXPECT_TRUE (pumpMessagesUntil ([&] { return host.shownImage (step["context"]).endsWith ("key_icons/unavailable.svg"); }))
            << step["context"].toString() << ": " << host.shownImage (step["context"]).substring (0, 80);

    ASSERT_TRUE (run.startServer()) << run.serverLog();
    ASSERT_TRUE (run.plugTavra()) << run.serverLog();

    for (const auto& step : *steps.getArray())
    {
        const auto context = step["context"].toString();

        // A dial's key picture is not shown; every key shows its own picture again.
        if (step["controller"].toString() == "Encoder")
            continue;

        EXPECT_TRUE (pumpMessagesUntil ([&]
        {
            const auto image = host.shownImage (context);
            return image.isNotEmpty() && ! image.endsWith ("key_icons/unavailable.svg");
        })) << context << " still shows " << host.shownImage (context).substring (0, 80) << received() << pluginLog();
    }

    EXPECT_TRUE (host.undrawablePictures().isEmpty()) << host.undrawablePictures().joinIntoString ("\n");
    EXPECT_TRUE (host.skippedFeedback().isEmpty()) << host.skippedFeedback().joinIntoString ("\n");
}

TEST_F (StreamDeckInspectors, EveryPageAsksForEachOfItsListsOnceAndAPageWithoutSettingsKeepsSayingWhatItsActionDoes)
{
    const auto steps = readSteps();

    for (const auto& step : *steps.getArray())
    {
        const auto context = step["context"].toString();
        SCOPED_TRACE (context.toStdString());
        host.place (context, step["action"].toString(), juce::var (new juce::DynamicObject()));
        ASSERT_TRUE (host.sendEvent ("willAppear", context));
        const auto session = openInspector (step, false);
        ASSERT_TRUE (session.isNotEmpty());

        // Settled: the settings answered, and every list the page shows (no field waits for the TAVRA).
        ASSERT_TRUE (chromium.waitFor (session, "window.eventsReceived.includes ('didReceiveSettings') && "
                                                "! [...document.querySelectorAll ('select')].some ((s) => s.disabled)"))
            << chromium.describe (session) << received();
        const auto asked = chromium.evaluate (session, "JSON.stringify (window.listsAsked)").toString();
        EXPECT_TRUE ((bool) chromium.evaluate (session, "new Set (window.listsAsked).size === window.listsAsked.length"))
            << "a list asked again while its answer was on its way: " << asked;

        if (step["choose"].size() == 0)
        {
            EXPECT_TRUE (chromium.evaluate (session, "document.getElementById ('status').textContent").toString().isNotEmpty())
                << "the page of an action without settings is blank";
        }
    }
}

TEST_F (StreamDeckInspectors, AChoiceMadeBeforeABusyHostAnswersThePagesSettingsRequestIsWhatTheHostKeeps)
{
    const auto step = stepOf ("INPUTSTEP1");
    const auto context = step["context"].toString();
    host.holdSettingsAnswersToPages();
    host.place (context, step["action"].toString(), juce::var (new juce::DynamicObject()));
    ASSERT_TRUE (host.sendEvent ("willAppear", context));
    const auto session = openInspector (step);
    ASSERT_TRUE (session.isNotEmpty());

    choose (session, "action", "step");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.storedSettings (context)["action"] == "step"; }))
        << juce::JSON::toString (host.storedSettings (context), true);

    // The host's answer, made before the choice, reaches the page only now.
    host.releaseSettingsAnswersToPages();
    ASSERT_TRUE (chromium.waitFor (session, "window.eventsReceived.includes ('didReceiveSettings')")) << chromium.describe (session);
    EXPECT_EQ (chromium.evaluate (session, "document.getElementById ('action').value").toString(), juce::String ("step"));

    choose (session, "step", "-1");
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        const auto stored = host.storedSettings (context);
        return stored["action"] == "step" && stored["step"] == "-1";
    })) << juce::JSON::toString (host.storedSettings (context), true);
}

TEST (HeadlessChromiumBesideTheEmulatedBus, OpensAndRunsAPageOnceATestOfThisProgramHasMadeTheBus)
{
    if (! HeadlessChromium::findProgram())
        GTEST_SKIP() << "Chromium is not installed (scripts/install-deps.sh installs it)";

    if (! EmulatedUsbBus::isAvailable())
        GTEST_SKIP() << "not under umockdev's preload library";

    // What a test over usbfs leaves in this process: the bus, and umockdev's variables pointing at it.
    EmulatedUsbBus::getShared();
    HeadlessChromium chromium;
    ASSERT_TRUE (chromium.answersWithin (4 * waitLimitMs)) << chromium.describe ({});

    const auto session = chromium.openPage ("about:blank");
    ASSERT_TRUE (session.isNotEmpty()) << chromium.describe ({});
    EXPECT_EQ ((int) chromium.evaluate (session, "6 * 7"), 42);
}

TEST_F (StreamDeckInspectors, APageTakesNullAndMalformedMessagesWithoutAnExceptionAndStillStoresAChoice)
{
    const auto step = stepOf ("MUTE000001");
    const auto context = step["context"].toString();
    host.place (context, step["action"].toString(), juce::var (new juce::DynamicObject()));
    ASSERT_TRUE (host.sendEvent ("willAppear", context));
    const auto session = openInspector (step);
    ASSERT_TRUE (session.isNotEmpty());
    ASSERT_TRUE (chromium.waitFor (session, "! document.getElementById ('item').disabled")) << chromium.describe (session) << received();

    // What a host or plug-in might send the page, each as the socket hands it over.
    const char* const messages[] = {
        "null", "42", "\"text\"", "[]", "[null]", "{", "{}", R"({"event":null})",
        R"({"event":"sendToPropertyInspector"})",
        R"({"event":"sendToPropertyInspector","payload":null})",
        R"({"event":"sendToPropertyInspector","payload":{"event":"get_item","items":null}})",
        R"({"event":"sendToPropertyInspector","payload":{"event":"get_item","items":[null,5,"x",[],{"value":null},{"label":"no value"},{"value":1,"label":"MAIN"}]}})",
        R"({"event":"didReceiveSettings","payload":null})",
        R"({"event":"didReceiveSettings","payload":{"settings":null}})",
        R"({"event":"didReceiveSettings","payload":{"settings":[1,2]}})",
        R"({"event":"didReceiveSettings","payload":{"settings":{"item":null}}})",
    };

    for (const auto* message : messages)
    {
        juce::String error;
        chromium.evaluate (session, "inspector.socket.onmessage ({ data: " + quoted (message) + " })", &error);
        EXPECT_TRUE (error.isEmpty()) << message << ": " << error;
    }

    // The page still sets its key up.
    choose (session, "item", "1");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.storedSettings (context)["item"] == "1"; }))
        << juce::JSON::toString (host.storedSettings (context), true);

    // A page the host opens with action information that is null or no object at all.
    const auto other = chromium.openPage ("file://" + package.getChildFile ("pi/inspector.html").getFullPathName());
    ASSERT_TRUE (chromium.waitFor (other, "typeof window.connectElgatoStreamDeckSocket === 'function'")) << chromium.describe (other);

    for (const auto* actionInfo : { "null", "[null]", R"({"action":null,"payload":null})", R"({"payload":{"settings":null,"controller":7}})" })
    {
        juce::String error;
        chromium.evaluate (other, "connectElgatoStreamDeckSocket (1, 'NOSUCHPAGE', 'registerPropertyInspector', 'null', " + quoted (actionInfo) + ")", &error);
        EXPECT_TRUE (error.isEmpty()) << actionInfo << ": " << error;
    }
}

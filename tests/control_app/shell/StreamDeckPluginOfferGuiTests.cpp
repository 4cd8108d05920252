/*
 * Tests how a program start decides whether to offer installing or updating the Stream Deck
 * plug-in, and what the user's answer leads to. A Start stands for one run of the program: it
 * feeds made-up check results to the offer, pumps the message loop until they are in, then reads
 * or presses the alert that came up. The fixture holds what outlives a run, namely the state tree,
 * the package on disk and a temporary config folder, so a test can start the program again and see
 * what the earlier run left behind. Process starts are recorded instead of carried out.
 */
#include "control_app/shell/StreamDeckPluginOffer.h"
#include "platform/ProcessStarter.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"

#include "tests/support/streamdeck/PluginPackageZip.h"
#include "tests/support/models/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <tuple>

using tavra::test::pumpMessagesUntil;
using Results = StreamDeckPluginOffer::CheckResults;

namespace
{
    const juce::String installTitle = "INSTALL TAVRA STREAM DECK PLUGIN?", updateTitle = "STREAM DECK PLUGIN UPDATE REQUIRED";
    const juce::String installText = "An TAVRA Stream Deck plugin is available to install. Would you like to install it now?";

    const Results pluginMissing { true, false, {} };
    // Any version the offer regards as too old would do here; the first test covers where the
    // boundary lies.
    const Results pluginOutdated { true, true, "1.0.9.9" };

    struct RecordingStarter : tavra::platform::ProcessStarter
    {
        // Reports success without starting anything, so the code under test carries on as if the
        // program had opened. Arguments of successive starts run together in one list.
        bool startProcess (const juce::File&, const juce::StringArray& arguments) override
        {
            opened.addArray (arguments);
            return true;
        }

        juce::StringArray opened;
    };

    /** One start of the program: its alert helper and the offer over a state tree that outlives it. */
    struct Start
    {
        // The callbacks capture this, so a Start has to stay at its address for as long as its
        // offer lives. The state tree is a shared handle: what the offer writes through it shows
        // up in the caller's tree too.
        Start (juce::ValueTree state, const Results& found, const juce::File& programFolder)
        {
            alerts.setRequestDelay (0);
            offer = std::make_unique<StreamDeckPluginOffer> (alerts, state, [this] { return &mainWindow; },
                                                             [this] { ++commandStateChanges; });
            // Replaces the real check, so the outcome does not depend on what is installed on the
            // machine running the tests.
            offer->check = [found] { return found; };
            offer->programFolder = programFolder;
            offer->onCheckFinished = [this] { finished = true; };
        }

        /** Starts the check and waits until its results are in. */
        bool run()
        {
            offer->start();
            // The results arrive through the message loop, so without pumping here onCheckFinished
            // would not get to set the flag.
            return pumpMessagesUntil ([this] { return finished; });
        }

        /** The title of the alert that comes up, or empty when none does. */
        juce::String waitForPrompt()
        {
            // The outcome of the wait is ignored on purpose: if no alert comes up, the empty title
            // makes the caller's comparison fail with a readable message. Passing false accepts
            // the alert as modal even when another modal component is in front of it.
            pumpMessagesUntil ([this] { return current() != nullptr && current()->isCurrentlyModal (false); });
            return current() != nullptr ? current()->getName() : juce::String();
        }

        /** True when nobody has asked for an alert: a request made now is then the first. */
        bool askedForNoAlert()
        {
            // Request numbers count from 0, so a 0 here proves that the offer made no request
            // before. The probe is itself a request, so a second call on the same Start would
            // return false.
            return alerts.showAlertWindow ("probe", {}, { { "OK", true } }, {}, nullptr, {}) == 0;
        }

        shared::ui::TavraAlertWindow* current() const   { return alerts.getCurrentAlertWindow(); }

        /** Presses a button of the showing alert and waits until the alert has answered. */
        void press (const juce::String& text)
        {
            // The assertions in here leave only this method; the calling test runs on after a
            // failure.
            auto* alert = current();
            ASSERT_NE (alert, nullptr);

            for (auto* button : alert->getButtons())
                if (button->getButtonText() == text)
                    button->triggerClick();

            // triggerClick only posts the click, so the loop has to run before the alert answers.
            // The alert may be deleted while answering, hence the SafePointer: a null pointer
            // counts as answered, just like a hidden alert.
            ASSERT_TRUE (pumpMessagesUntil ([alert = juce::Component::SafePointer<juce::Component> (alert)]
            {
                return alert == nullptr || ! alert->isVisible();
            }));
        }

        juce::Component mainWindow;
        // Declared before the offer, which is handed a reference to it, so that the offer is
        // destroyed first.
        shared::ui::AlertWindowManager alerts;
        std::unique_ptr<StreamDeckPluginOffer> offer;
        int commandStateChanges = 0;
        bool finished = false;
    };
}

namespace
{
    struct StreamDeckPluginOfferTest : ::testing::Test
    {
        StreamDeckPluginOfferTest()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&lf);
            tavra::platform::ProcessStarter::set (&starter);
        }

        ~StreamDeckPluginOfferTest() override
        {
            // Both globals point at members of this fixture, so they are cleared here, before
            // those members are destroyed.
            tavra::platform::ProcessStarter::set (nullptr);
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        std::unique_ptr<Start> startProgram (const Results& found)
        {
            auto start = std::make_unique<Start> (state, found, programFolder);
            // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns
            // a value.
            EXPECT_TRUE (start->run());
            return start;
        }

        juce::ValueTree declineEntry() const
        {
            // A missing AlertSuppression child yields an invalid tree, and searching that yields
            // another one. The result is therefore invalid exactly when no entry of that name
            // exists, and its Value then reads as false.
            return state.getChildWithName ("AlertSuppression").getChildWithProperty ("Name", "StreamDeckInstallAlert");
        }

        shared::ui::TeskDarkLookAndFeel lf;
        RecordingStarter starter;
        tavra::test::TemporaryFolder folder;
        // This member and those below are built from the ones above them, in order of declaration:
        // folder has to come first, and package has to be there before packageMade writes it.
        const juce::File programFolder = folder.getChildFile ("TAVRA/bin");
        const juce::File package = folder.getChildFile ("TAVRA/resources/com.maronel.tavra.streamDeckPlugin");
        juce::ValueTree state { "Tavra" };

        // OpenDeck's folder: the installer puts the package folder into its plug-ins.
        const juce::File configHome = folder.getChildFile ("config");
        // Points the config lookup into the temporary folder, so that an install made by a test
        // does not land in the user's own OpenDeck folder.
        tavra::test::ScopedEnvironmentVariable configHomeVariable { "XDG_CONFIG_HOME", configHome.getFullPathName() };
        // A member only so that the folder is created while the fixture is being built, before a
        // test body runs.
        const bool hostMade = configHome.getChildFile ("opendeck").createDirectory().wasOk();

        bool makePackage() const   { return tavra::test::writePluginPackageZip (package, "1.3.5.0"); }

        // The package as the build makes it: offers need one.
        const bool packageMade = makePackage();

        bool installed() const
        {
            // The manifest serves as the sign of an install. It stays for the rest of the test, so
            // a check that nothing was installed has to come before any successful install.
            return configHome.getChildFile ("opendeck/plugins/com.maronel.tavra.sdPlugin/manifest.json").existsAsFile();
        }
    };

    // Builds a fresh tree for each call, since a ValueTree can have only one parent. The other
    // alert comes first and is true, so a lookup that took the first child instead of matching the
    // name would wrongly suppress the offer.
    juce::ValueTree suppressionWith (const juce::var& value)
    {
        juce::ValueTree alert ("Alert");
        alert.setProperty ("Name", "StreamDeckInstallAlert", nullptr);
        alert.setProperty ("Value", value, nullptr);

        juce::ValueTree suppression ("AlertSuppression");
        suppression.appendChild (juce::ValueTree ("Alert", { { "Name", "OtherAlert" }, { "Value", true } }), nullptr);
        suppression.appendChild (alert, nullptr);
        return suppression;
    }
}

TEST_F (StreamDeckPluginOfferTest, CheckResultsDecideWhichPromptComesUp)
{
    struct Case { const char* what; Results found; juce::String prompt; };
    const Case cases[] = {
        { "no application",         { false, false, {} },        {} },
        { "plug-in missing",        pluginMissing,               installTitle },
        { "plug-in 1.0.9.9",        pluginOutdated,              updateTitle },
        { "plug-in 1.1.0",          { true, true, "1.1.0" },     updateTitle },
        { "plug-in without version", { true, true, {} },         updateTitle },
        { "plug-in 1.1.0.0",        { true, true, "1.1.0.0" },   {} },
        { "plug-in 1.2",            { true, true, "1.2" },       {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto start = startProgram (c.found);

        // The command state is refreshed once for each finished check, even when no prompt
        // follows.
        EXPECT_EQ (start->commandStateChanges, 1);
        EXPECT_EQ (start->offer->isStreamDeckInstalled(), c.found.applicationInstalled);

        if (c.prompt.isEmpty())
            EXPECT_TRUE (start->askedForNoAlert());
        else
            EXPECT_EQ (start->waitForPrompt(), c.prompt);
    }
}

TEST_F (StreamDeckPluginOfferTest, InstallOfferIsLeftOutOnlyWhileTheDeclineEntryIsTrue)
{
    struct Case { const char* what; juce::var entry; bool offered; };
    const Case cases[] = { { "no entry", {}, true }, { "entry true", true, false }, { "entry false", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one state tree, so the entry of the previous case has to go first.
        state.removeAllChildren (nullptr);

        // A void var stands for no entry at all, which differs from an entry holding false.
        if (! c.entry.isVoid())
            state.appendChild (suppressionWith (c.entry), nullptr);

        auto start = startProgram (pluginMissing);

        if (c.offered)
            EXPECT_EQ (start->waitForPrompt(), installTitle);
        else
            EXPECT_TRUE (start->askedForNoAlert());
    }
}

TEST_F (StreamDeckPluginOfferTest, CancelRecordsTheDeclineAndTheNextStartOffersNothing)
{
    {
        auto first = startProgram (pluginMissing);
        ASSERT_EQ (first->waitForPrompt(), installTitle);
        EXPECT_EQ (first->current()->getMessage(), installText);
        first->press ("CANCEL");
    }

    EXPECT_EQ (declineEntry().getType().toString(), "Alert");
    EXPECT_TRUE ((bool) declineEntry()["Value"]);
    EXPECT_FALSE (installed());

    auto second = startProgram (pluginMissing);
    EXPECT_TRUE (second->askedForNoAlert());

    // The command still installs on demand.
    ASSERT_TRUE (makePackage());
    // Called directly, past the recorded decline, and expected to have installed by the time it
    // returns: nothing pumps messages before the next check.
    second->offer->launchInstaller();
    EXPECT_TRUE (installed());
}

TEST_F (StreamDeckPluginOfferTest, EscapeOnTheInstallOfferIsADeclineToo)
{
    auto start = startProgram (pluginMissing);
    ASSERT_EQ (start->waitForPrompt(), installTitle);
    start->current()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

    // The key press is answered through the message loop, so the entry may not be there right
    // after keyPressed returns.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return declineEntry().isValid(); }));
    EXPECT_TRUE ((bool) declineEntry()["Value"]);
    EXPECT_TRUE (starter.opened.isEmpty());
}

TEST_F (StreamDeckPluginOfferTest, InstallInstallsThePackageAndOneGoneSinceTheOfferOpensNothingAndSaysSo)
{
    // The failing case has to run first: the manifest left by a successful install would make
    // installed() true in the other one.
    for (const bool packagePresent : { false, true })
    {
        SCOPED_TRACE (packagePresent ? "package present" : "package gone since the offer");
        ASSERT_TRUE (makePackage());

        auto start = startProgram (pluginMissing);
        ASSERT_EQ (start->waitForPrompt(), installTitle);

        if (! packagePresent)
        {
            // Deleted only once the prompt is up, because without a package the offer would not
            // have been made at all.
            ASSERT_TRUE (package.deleteFile());
        }

        start->press ("INSTALL PLUGIN");

        EXPECT_EQ (installed(), packagePresent);
        EXPECT_TRUE (starter.opened.isEmpty()) << "no Linux program opens the package: it is installed into OpenDeck";
        EXPECT_FALSE (declineEntry().isValid());

        // The user is told what came of it, a failure too.
        EXPECT_EQ (start->waitForPrompt(), packagePresent ? "STREAM DECK PLUGIN INSTALLED" : "STREAM DECK PLUGIN NOT INSTALLED");
        EXPECT_TRUE (start->current()->getMessage().isNotEmpty());
    }
}

// Without a package that can be installed, INSTALL or UPDATE could only fail: neither is offered, and the
// log says why. A package folder beside the programs (as the system's package installs it) is one too.
TEST_F (StreamDeckPluginOfferTest, NoOfferIsMadeWithoutAWholePackageAndTheLogSaysWhy)
{
    const auto zipWithout = [this] (const juce::String& entryLeftOut)
    {
        // The returned function runs later, after zipWithout has ended, so it holds its own copy
        // of the entry name.
        return [this, entryLeftOut]
        {
            juce::ZipFile::Builder builder;

            // The builder takes ownership of the stream, and the stream keeps its own copy of the
            // two bytes because the MemoryBlock is a temporary.
            for (const juce::String entry : { "manifest.json", "TAVRAControlSD" })
                if (entry != entryLeftOut)
                    builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("{}", 2), true), 9,
                                      "com.maronel.tavra.sdPlugin/" + entry, juce::Time::getCurrentTime());

            package.deleteFile();
            // FileOutputStream appends to an existing file, so the old package is deleted first;
            // otherwise its bytes would stay in front of the new zip.
            juce::FileOutputStream out (package);
            return out.openedOk() && builder.writeToStream (out, nullptr);
        };
    };
    const auto installedPackageFolder = programFolder.getChildFile ("com.maronel.tavra.sdPlugin");
    const juce::String damaged = "the package " + package.getFullPathName() + " is damaged: it holds no ";

    struct Case { const char* what; std::function<bool()> make; juce::String problem; };
    // The zip cut short holds neither entry, yet the log is expected to name manifest.json, so
    // that one is looked for first. An empty problem means the package is whole and the offers are
    // expected.
    const Case cases[] = {
        { "no package",              [this] { return package.deleteFile(); },
                                     "there is no package at " + package.getFullPathName() },
        { "a zip cut short",         [this] { return makePackage() && package.replaceWithData ("PK\3\4", 4); },
                                     damaged + "manifest.json" },
        { "a zip without manifest",  zipWithout ("manifest.json"),  damaged + "manifest.json" },
        { "a zip without program",   zipWithout ("TAVRAControlSD"), damaged + "TAVRAControlSD" },
        { "the package folder",      [&] { return package.deleteFile() && installedPackageFolder.createDirectory().wasOk()
                                                  && installedPackageFolder.getChildFile ("manifest.json").replaceWithText ("{}")
                                                  && installedPackageFolder.getChildFile ("TAVRAControlSD").replaceWithText ("#!/bin/sh\n"); },
                                     {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A folder left beside the programs would count as a package and hide the problem that the
        // case sets up.
        installedPackageFolder.deleteRecursively();
        ASSERT_TRUE (c.make());

        // Both offers can use the same package, since no button is pressed and nothing changes it
        // in between.
        for (const auto& [offer, found, title] : { std::tuple { "install", pluginMissing, installTitle },
                                                   std::tuple { "update", pluginOutdated, updateTitle } })
        {
            SCOPED_TRACE (offer);
            // Created before the start and anew for each offer, so only lines from this run are
            // counted.
            tavra::test::LogCapture log;
            auto start = startProgram (found);

            if (c.problem.isEmpty())
            {
                EXPECT_EQ (start->waitForPrompt(), title);
                EXPECT_EQ (log.countStartingWith ("Stream Deck plugin"), 0) << log.getLines().joinIntoString ("\n");
            }
            else
            {
                EXPECT_TRUE (start->askedForNoAlert());
                EXPECT_TRUE (log.contains (juce::String ("Stream Deck plugin ") + offer + " not offered: " + c.problem))
                    << log.getLines().joinIntoString ("\n");
            }
        }
    }
}

TEST_F (StreamDeckPluginOfferTest, UpdateCancelOpensNothingRecordsNothingAndTheUpdateButtonOpensThePackage)
{
    ASSERT_TRUE (makePackage());

    auto cancelled = startProgram (pluginOutdated);
    ASSERT_EQ (cancelled->waitForPrompt(), updateTitle);
    cancelled->press ("CANCEL");
    EXPECT_FALSE (installed());
    // Stricter than looking for the decline entry: cancelling an update may not add any child to
    // the state.
    EXPECT_EQ (state.getNumChildren(), 0);

    auto updated = startProgram (pluginOutdated);
    ASSERT_EQ (updated->waitForPrompt(), updateTitle);
    updated->press ("UPDATE PLUGIN");
    EXPECT_TRUE (installed());
}

TEST_F (StreamDeckPluginOfferTest, AnInstallOfferReplacedByAnotherAlertRecordsNoDecline)
{
    auto start = startProgram (pluginMissing);
    ASSERT_EQ (start->waitForPrompt(), installTitle);

    const auto other = start->alerts.showAlertWindow ("Firmware Update Required", {}, { { "OKAY", true } }, {}, nullptr, {});
    // Waiting for the number, not just for some alert, makes sure the install offer is really gone
    // before the decline entry is checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return start->current() != nullptr && start->current()->getAlertNumber() == other; }));

    EXPECT_FALSE (declineEntry().isValid());
    EXPECT_TRUE (starter.opened.isEmpty());

    auto next = startProgram (pluginMissing);
    EXPECT_EQ (next->waitForPrompt(), installTitle);
}

TEST_F (StreamDeckPluginOfferTest, AnOfferGoneBeforeItsCheckEndsDropsTheResults)
{
    for (const bool destroyed : { true, false })
    {
        SCOPED_TRACE (destroyed ? "offer destroyed" : "offer kept");
        // Atomic because the test sets it while the check reads it on its own thread. Declared
        // before start, so it outlives the offer that holds the check.
        std::atomic<bool> release { false };
        auto token = std::make_shared<int> (0);
        // The token is moved into the check below, so this pointer expires once the last copy of
        // the check is gone, which tells the test that the thread is done with it.
        const std::weak_ptr<int> checkAlive = token;

        Start start { state, pluginMissing, programFolder };
        start.offer->check = [&release, token = std::move (token)]
        {
            // Holds the results back until the test has destroyed the offer or decided to keep it,
            // so the order of the two does not depend on timing.
            tavra::test::waitUntil ([&release] { return release.load(); });
            return pluginMissing;
        };
        start.offer->start();

        if (destroyed)
            start.offer.reset();

        release = true;
        // The check's thread has let go of its copy of the check only after posting its results.
        ASSERT_TRUE (tavra::test::waitUntil ([&] { return checkAlive.expired() || ! destroyed; }));
        // With the offer gone, finished is never set, so the messages already posted are handled
        // instead. This gives the late results their chance to do harm before the checks below.
        ASSERT_TRUE (destroyed ? tavra::test::pumpPostedMessages() : pumpMessagesUntil ([&] { return start.finished; }));

        EXPECT_EQ (start.commandStateChanges, destroyed ? 0 : 1);

        if (destroyed)
            EXPECT_TRUE (start.askedForNoAlert());
        else
            EXPECT_EQ (start.waitForPrompt(), installTitle);
    }
}

TEST_F (StreamDeckPluginOfferTest, AnOfferGoneWhileItsPromptIsUpIgnoresTheAnswer)
{
    auto start = startProgram (pluginMissing);
    ASSERT_EQ (start->waitForPrompt(), installTitle);

    // The alert belongs to the manager in Start, not to the offer, so it stays up and can still be
    // pressed. With the offer alive, the same CANCEL would record a decline.
    start->offer.reset();
    start->press ("CANCEL");

    EXPECT_FALSE (declineEntry().isValid());
}

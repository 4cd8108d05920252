#include "control_app/shell/SoundIdNoticeDialogues.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/network/messages/CommandMessage.h"
#include "shared/network/messages/SoundIdImportProfileMessage.h"
#include "shared/network/messages/SoundIdImportStatusMessage.h"
#include "shared/network/messages/SoundIdMeasureMessage.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/network/TestNetwork.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using maronel::network::NetworkController;
using maronel::network::NodeType;
using maronel::network::TransportMode;
using shared::ui::TavraAlertWindow;

namespace
{
    /** What a server hears as the refusal of the question with this token. */
    juce::String refusalOf (int token)
    {
        return "109 {0, 0, \"\", 0} #" + juce::String (token);
    }

    const juce::String refusal = refusalOf (1);

    /** A device server that writes down every SoundID answer and command it hears, in arrival order. A
        110 from the control side marks the end of what a test step sent.
    */
    struct RecordingServer
    {
        explicit RecordingServer (const juce::String& name)
            : controller (makeControllerConfig (makeUniqueServiceType(), 500), { makeUniqueNodeId(), NodeType::Server, name })
        {
            auto& map = controller.getMessageClientMap();
            map.addHandler<shared::messages::SoundIdMeasureMessage> ([this] (const auto& m)
            {
                heard.add ("108 {" + juce::String (m.measureValue) + "} #" + juce::String (m.questionToken));
            });
            map.addHandler<shared::messages::SoundIdImportProfileMessage> ([this] (const auto& m)
            {
                heard.add ("109 {" + juce::String (m.accepted) + ", " + juce::String (m.importMode) + ", \"" + m.profileName + "\", "
                           + juce::String (m.profileIndex) + "} #" + juce::String (m.questionToken));
            });
            map.addHandler<shared::messages::DeviceCommandMessage> ([this] (const auto& m)
            {
                heard.add ("106 {" + juce::String (m.commandId) + ", " + juce::String (m.deviceKey) + ", "
                           + juce::JSON::toString (m.payload, true) + "}");
            });
            map.addHandler<shared::messages::SoundIdImportStatusMessage> ([this] (const auto&) { heard.add (endMark); });
            controller.start();
        }

        static constexpr const char* endMark = "end";

        NetworkController controller;
        juce::StringArray heard;
    };

    struct SoundIdNoticeDialoguesNetTest : ::testing::Test
    {
        void SetUp() override
        {
            if (hasDefaultRoute())
                GTEST_SKIP() << "needs the private test network (scripts/with-test-network.sh)";

            juce::LookAndFeel::setDefaultLookAndFeel (&lf);
            ASSERT_TRUE (client.start());

            for (auto* server : { &deviceServer, &otherServer })
            {
                const auto info = server->controller.getNodeInfo();
                client.getNodeStateManager().createAndAddNode ({ juce::IPAddress ("127.0.0.1"), (juce::uint16) server->controller.getTcpPort() },
                                                                info.id, info.type, info.name)->connect();
            }

            ASSERT_TRUE (pumpMessagesUntil ([this] { return isConnected (deviceServer) && isConnected (otherServer); }));

            fixture.node.setProperty ("uid", deviceServer.controller.getNodeInfo().id, nullptr);
            alerts->setRequestDelay (0);
            dialogues.setDevice (fixture.device, fixture.service);
            dialogues.setMainWindowState (windowState);
        }

        void TearDown() override
        {
            soundId.reset(); // before the alerts it uses
            alerts.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        bool isConnected (RecordingServer& server)
        {
            auto* serverNode = client.getNodeStateManager().getNode (server.controller.getNodeInfo().id);
            auto* clientNode = server.controller.getNodeStateManager().getNode (client.getNodeInfo().id);
            return serverNode != nullptr && serverNode->isConnected() && clientNode != nullptr && clientNode->isConnected();
        }

        /** The alert with this title once it is up. */
        TavraAlertWindow* waitForAlert (const juce::String& title)
        {
            const auto isUp = [&]
            {
                auto* window = alerts->getCurrentAlertWindow();
                return window != nullptr && window->getName() == title && window->isCurrentlyModal (false);
            };

            EXPECT_TRUE (pumpMessagesUntil (isUp)) << "no alert " << title;
            return isUp() ? alerts->getCurrentAlertWindow() : nullptr;
        }

        /** Presses the enabled button of the alert with this title and lets its answer run. */
        void press (const juce::String& title, const juce::String& buttonText)
        {
            auto* window = waitForAlert (title);
            ASSERT_NE (window, nullptr);
            juce::TextButton* button = nullptr;

            for (auto* b : window->getButtons())
                if (b->getButtonText() == buttonText)
                    button = b;

            ASSERT_NE (button, nullptr) << buttonText;
            ASSERT_TRUE (button->isEnabled()) << buttonText;
            button->triggerClick();
            ASSERT_TRUE (pumpMessagesUntil ([window = juce::Component::SafePointer<juce::Component> (window)]
            {
                return window == nullptr || ! window->isCurrentlyModal (false); // the next alert may have replaced it
            }));
            pumpPostedMessages();
        }

        void pressEscape (const juce::String& title)
        {
            auto* window = waitForAlert (title);
            ASSERT_NE (window, nullptr);
            window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            ASSERT_TRUE (pumpMessagesUntil ([window = juce::Component::SafePointer<juce::Component> (window)]
            {
                return window == nullptr || ! window->isCurrentlyModal (false); // the next alert may have replaced it
            }));
            pumpPostedMessages();
        }

        /** What each server heard since the last call: everything the control side sent before a mark
            that it sends now, so nothing sent is missed.
        */
        std::pair<juce::StringArray, juce::StringArray> heard()
        {
            pumpPostedMessages();
            shared::messages::SoundIdImportStatusMessage mark;
            client.sendMessage (mark, TransportMode::TcpToAllConnections, -1);

            std::pair<juce::StringArray, juce::StringArray> result;

            for (auto [server, into] : { std::pair { &deviceServer, &result.first }, std::pair { &otherServer, &result.second } })
            {
                EXPECT_TRUE (pumpMessagesUntil ([server = server] { return server->heard.contains (RecordingServer::endMark); }));
                *into = server->heard;
                into->removeString (RecordingServer::endMark);
                server->heard.clear();
            }

            return result;
        }

        /** Both servers heard exactly these answers, and the device's server the command before them. */
        void expectAnswers (const juce::StringArray& answers, const juce::String& command = {})
        {
            auto toDevice = answers;

            if (command.isNotEmpty())
                toDevice.insert (0, command);

            // As text, so that a failure shows what was heard.
            const auto [atDevice, atOther] = heard();
            EXPECT_EQ (atDevice.joinIntoString ("; "), toDevice.joinIntoString ("; "));
            EXPECT_EQ (atOther.joinIntoString ("; "), answers.joinIntoString ("; "));
        }

        ProfileOverwriteDialogueComponent& overwriteDialogue()
        {
            waitForAlert ("OVERWRITE PROFILE?");
            return *dialogues.getOverwriteDialogue();
        }

        juce::TextButton& button (const juce::String& title, int result)
        {
            return *waitForAlert (title)->findButton (result);
        }

        shared::ui::TeskDarkLookAndFeel lf;
        RecordingServer deviceServer { "MDM (device)" }, otherServer { "MDM (other)" };
        NetworkController client { makeControllerConfig (makeUniqueServiceType(), 500), { makeUniqueNodeId(), NodeType::ControlClient, "Tavra Desktop App" } };
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree windowState { "MainWindow" };
        std::unique_ptr<shared::ui::AlertWindowManager> alerts = std::make_unique<shared::ui::AlertWindowManager>();
        std::unique_ptr<SoundIdNoticeDialogues> soundId = std::make_unique<SoundIdNoticeDialogues> (*alerts, client, [] { return nullptr; });
        SoundIdNoticeDialogues& dialogues = *soundId;
    };
}

TEST_F (SoundIdNoticeDialoguesNetTest, MeasurementOkayHasTheDeviceServerCreateTheProfileBeforeAcceptingEverywhere)
{
    dialogues.onMeasurementRequest (1);
    auto* window = waitForAlert ("Measurement Mode");
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getMessage(), "Would you like to enter measurement mode?");
    press ("Measurement Mode", "OKAY");

    expectAnswers ({ "108 {1} #1" }, "106 {2, " + fixture.device["key"].toString() + ", [\"NEW MEASUREMENT\"]}");
}

TEST_F (SoundIdNoticeDialoguesNetTest, MeasurementCancelledOrEscapedOnlyRefuses)
{
    dialogues.onMeasurementRequest (1);
    press ("Measurement Mode", "CANCEL");
    expectAnswers ({ "108 {0} #1" });

    dialogues.onMeasurementRequest (1);
    pressEscape ("Measurement Mode");
    expectAnswers ({ "108 {0} #1" });
}

TEST_F (SoundIdNoticeDialoguesNetTest, MeasurementWithoutADeviceServerToAskIsStillAnswered)
{
    auto orphan = fixture.device.createCopy(); // no "Node" above it
    dialogues.setDevice (orphan, fixture.service);
    dialogues.onMeasurementRequest (1);
    press ("Measurement Mode", "OKAY");
    expectAnswers ({ "108 {1} #1" });

    dialogues.setDevice ({}, nullptr);
    dialogues.onMeasurementRequest (1);
    press ("Measurement Mode", "OKAY");
    expectAnswers ({ "108 {1} #1" });
}

TEST_F (SoundIdNoticeDialoguesNetTest, NewProfileNameIsOfferedFilteredAndSentUpperCase)
{
    dialogues.onImportProfileRequest ("my room", 1);
    press ("IMPORT PROFILE", "CREATE A NEW PROFILE");

    auto* editor = waitForAlert ("SAVE NEW PROFILE")->getTextEditor (shared::ui::AlertWindowManager::editorName);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "MY ROOM");
    EXPECT_TRUE (heard().first.isEmpty());

    editor->setText ("studio b", false); // past the filter, as pasted text could be
    press ("SAVE NEW PROFILE", "SAVE PROFILE");
    expectAnswers ({ "109 {1, 0, \"STUDIO B\", 0} #1" });
}

TEST_F (SoundIdNoticeDialoguesNetTest, CancellingAtAnyOfTheImportDialoguesRefusesExactlyOnce)
{
    struct Step { const char* title; const char* button; };
    const std::vector<std::vector<Step>> paths = {
        { { "IMPORT PROFILE", "CANCEL" } },
        { { "IMPORT PROFILE", "CREATE A NEW PROFILE" }, { "SAVE NEW PROFILE", "CANCEL" } },
        { { "IMPORT PROFILE", "OVERWRITE EXISTING PROFILE" }, { "OVERWRITE PROFILE?", "CANCEL" } },
        { { "IMPORT PROFILE", "OVERWRITE EXISTING PROFILE" }, { "OVERWRITE PROFILE?", "OK" }, { "CONFIRM", "CANCEL" } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.back().title);
        dialogues.onImportProfileRequest ("ROOM", 1);

        for (const auto& step : path)
        {
            if (juce::String (step.title) == "OVERWRITE PROFILE?" && juce::String (step.button) == "OK")
                overwriteDialogue().getList().selectRow (0);

            press (step.title, step.button);
        }

        expectAnswers ({ refusal });
    }
}

TEST_F (SoundIdNoticeDialoguesNetTest, BackReopensTheOverwriteDialogueAndConfirmSendsTheChosenSlotWithTheTypedName)
{
    // Slot 2 shows in row 1 and slot 1 in row 2, so a position sent for a slot shows.
    auto profiles = fixture.state.getChildWithName ("Profiles");
    profiles.getChildWithProperty ("index", 1).getChildWithProperty ("name", "profileIndex").setProperty ("value", 2, nullptr);
    profiles.getChildWithProperty ("index", 2).getChildWithProperty ("name", "profileIndex").setProperty ("value", 1, nullptr);

    dialogues.onImportProfileRequest ("sid room", 1);
    press ("IMPORT PROFILE", "OVERWRITE EXISTING PROFILE");

    // OK only while a profile is selected and the name is not empty.
    auto* dialogue = &overwriteDialogue();
    EXPECT_EQ (dialogue->getNameEditor().getText(), "SID ROOM");
    EXPECT_FALSE (button ("OVERWRITE PROFILE?", 1).isEnabled());
    dialogue->getList().selectRow (2);
    EXPECT_TRUE (button ("OVERWRITE PROFILE?", 1).isEnabled());
    dialogue->getNameEditor().setText ({}, true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! button ("OVERWRITE PROFILE?", 1).isEnabled(); }));
    dialogue->getNameEditor().setText ("first try", true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return button ("OVERWRITE PROFILE?", 1).isEnabled(); }));
    press ("OVERWRITE PROFILE?", "OK");

    EXPECT_EQ (dialogues.getOverwriteDialogue(), nullptr);
    EXPECT_EQ (waitForAlert ("CONFIRM")->getMessage(),
               " Once completed this operation cannot be undone. Are you sure you want to overwrite 'MIX ROOM' with 'first try'?");
    press ("CONFIRM", "BACK");

    // The same incoming profile again, with nothing chosen.
    dialogue = &overwriteDialogue();
    EXPECT_EQ (dialogue->getNameEditor().getText(), "SID ROOM");
    EXPECT_FALSE (dialogue->hasSelection());
    EXPECT_FALSE (button ("OVERWRITE PROFILE?", 1).isEnabled());
    EXPECT_TRUE (heard().first.isEmpty());

    dialogue->getList().selectRow (1);
    dialogue->getNameEditor().setText ("new mix", true);
    ASSERT_TRUE (pumpPostedMessages());
    press ("OVERWRITE PROFILE?", "OK");
    EXPECT_TRUE (waitForAlert ("CONFIRM")->getMessage().endsWith ("overwrite 'ATMOS 7.1.4' with 'new mix'?"));
    press ("CONFIRM", "CONFIRM");

    expectAnswers ({ "109 {1, 1, \"NEW MIX\", 2} #1" });
}

TEST_F (SoundIdNoticeDialoguesNetTest, OverwriteWithNoProfilesBoundRefusesInsteadOfLeavingTheServerWaiting)
{
    dialogues.setDevice ({}, nullptr);
    dialogues.onImportProfileRequest ("ROOM", 1);
    press ("IMPORT PROFILE", "OVERWRITE EXISTING PROFILE");

    expectAnswers ({ refusal });
    EXPECT_EQ (alerts->getCurrentAlertWindow()->getName(), "IMPORT PROFILE");
    EXPECT_EQ (dialogues.getOverwriteDialogue(), nullptr);
}

TEST_F (SoundIdNoticeDialoguesNetTest, CreatingANewProfileIsOfferedOnlyWhileTheProfileListHasRoom)
{
    for (const bool full : { false, true, false })
    {
        windowState.setProperty ("profListFull", full, nullptr);
        dialogues.onImportProfileRequest ("ROOM", 1);

        auto* window = waitForAlert ("IMPORT PROFILE");
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->findButton (1)->isEnabled(), ! full);
        EXPECT_TRUE (window->findButton (2)->isEnabled());
        EXPECT_TRUE (window->findButton (0)->isEnabled());
        press ("IMPORT PROFILE", "CANCEL");
    }

    expectAnswers ({ refusal, refusal, refusal });
}

TEST_F (SoundIdNoticeDialoguesNetTest, ExportAbortedClosesTheWaitBoxOnce)
{
    // Without a wait box nothing closes.
    dialogues.onMeasurementRequest (1);
    auto* measurement = waitForAlert ("Measurement Mode");
    dialogues.onExportAborted();
    pumpPostedMessages();
    EXPECT_TRUE (measurement->isCurrentlyModal (false));

    dialogues.onConnectedDevices();
    auto* waitBox = waitForAlert ({});
    ASSERT_NE (waitBox, nullptr);
    ASSERT_NE (dialogues.getWaitBox(), nullptr);
    EXPECT_EQ (dialogues.getWaitBox()->getParentComponent(), waitBox);
    EXPECT_EQ (dialogues.getWaitBox()->getTextLabel().getText(), SoundIdNoticeDialogues::waitText);
    expectAnswers ({}); // the question it pushed off the screen is not answered for the user

    dialogues.onExportAborted();
    ASSERT_TRUE (pumpMessagesUntil ([waitBox = juce::Component::SafePointer<juce::Component> (waitBox)]
    {
        return waitBox == nullptr || (! waitBox->isCurrentlyModal (false) && ! waitBox->isVisible());
    }));

    // A second one finds nothing to close.
    dialogues.onMeasurementRequest (1);
    measurement = waitForAlert ("Measurement Mode");
    dialogues.onExportAborted();
    pumpPostedMessages();
    EXPECT_TRUE (measurement->isCurrentlyModal (false));
}

TEST_F (SoundIdNoticeDialoguesNetTest, ImportRequestReplacesTheWaitBoxWhichNoLongerClosesAnything)
{
    dialogues.onConnectedDevices();
    ASSERT_NE (waitForAlert ({}), nullptr);

    dialogues.onImportProfileRequest ("ROOM", 1);
    auto* import = waitForAlert ("IMPORT PROFILE");
    ASSERT_NE (import, nullptr);

    dialogues.onExportAborted();
    pumpPostedMessages();
    EXPECT_TRUE (import->isCurrentlyModal (false));
    EXPECT_TRUE (heard().first.isEmpty());

    press ("IMPORT PROFILE", "CANCEL");
    expectAnswers ({ refusal });
}

TEST_F (SoundIdNoticeDialoguesNetTest, AQuestionThatANewOneReplacesIsWithdrawnUnansweredAndTheAnswerNamesTheNewOne)
{
    dialogues.onImportProfileRequest ("ROOM", 11);
    press ("IMPORT PROFILE", "CREATE A NEW PROFILE");
    auto* naming = waitForAlert ("SAVE NEW PROFILE");
    ASSERT_NE (naming, nullptr);

    dialogues.onMeasurementRequest (12);
    waitForAlert ("Measurement Mode");
    expectAnswers ({});
    press ("Measurement Mode", "CANCEL");
    expectAnswers ({ "108 {0} #12" });

    // Two profiles in a row: only the second question is up, and the user's choices answer it.
    dialogues.onImportProfileRequest ("FIRST", 21);
    waitForAlert ("IMPORT PROFILE");
    dialogues.onImportProfileRequest ("SECOND", 22);
    press ("IMPORT PROFILE", "CREATE A NEW PROFILE");
    EXPECT_EQ (waitForAlert ("SAVE NEW PROFILE")->getTextEditor (shared::ui::AlertWindowManager::editorName)->getText(), "SECOND");
    press ("SAVE NEW PROFILE", "SAVE PROFILE");
    expectAnswers ({ "109 {1, 0, \"SECOND\", 0} #22" });

    // Even when the replaced question has not come up yet, and when a notice that is no question replaces it.
    alerts->setRequestDelay (50);
    dialogues.onImportProfileRequest ("ROOM", 31);
    dialogues.onImportStatus ("Profile is encrypted");
    auto* status = waitForAlert ("SoundID Reference Profile Import Error");
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getMessage(), "Profile is encrypted");
    EXPECT_EQ (status->getButtons().size(), 1u);
    press ("SoundID Reference Profile Import Error", "OKAY");
    expectAnswers ({});
}

TEST_F (SoundIdNoticeDialoguesNetTest, SaveNewProfileIsOfferedOnlyWhileTheNameHasText)
{
    dialogues.onImportProfileRequest ("ROOM", 5);
    press ("IMPORT PROFILE", "CREATE A NEW PROFILE");
    auto* editor = waitForAlert ("SAVE NEW PROFILE")->getTextEditor (shared::ui::AlertWindowManager::editorName);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (button ("SAVE NEW PROFILE", 1).isEnabled());

    for (const auto* text : { "", "   " })
    {
        editor->setText (text, true);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! button ("SAVE NEW PROFILE", 1).isEnabled(); })) << "\"" << text << "\"";
    }

    editor->setText ("B", true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return button ("SAVE NEW PROFILE", 1).isEnabled(); }));
    press ("SAVE NEW PROFILE", "SAVE PROFILE");
    expectAnswers ({ "109 {1, 0, \"B\", 0} #5" });
}

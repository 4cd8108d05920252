/*
 * Gives the profile import and export tests a common base: a captured device, a dialogue host and
 * a way to see what would have been sent to the device. The host's alerts belong to the fixture,
 * and its sendCommand stores each command's number and arguments in a list instead of sending it.
 * Tests start a dialogue through the host, answer its alerts and then read that list. At the end
 * the fixture closes an alert still open and lets pending messages run before its members are
 * destroyed.
 */
#pragma once

#include "control_app/panels/profiles/ProfileDialogueHost.h"
#include "shared/model/profiles/ProfileFile.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/control_app/AlertAnswers.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tavra::test::profiledialogues
{
    struct SentCommand
    {
        int id;
        juce::Array<juce::var> arguments;
    };

    /** The fixture device with a host whose alerts come up at once and whose commands are recorded. */
    struct DialogueFixture
    {
        DialogueFixture()
        {
            alerts.setRequestDelay (0);
            host.alerts = &alerts;
            host.mainWindowState = windowState;
            host.sendCommand = [this] (const juce::ValueTree& target, int id, const juce::Array<juce::var>& arguments)
            {
                EXPECT_EQ (target, device.device);
                sent.push_back ({ id, arguments });
                /* Reports success, so the dialogues carry on as if the device had accepted the
                   command. */
                return true;
            };
        }

        ~DialogueFixture()
        {
            /* A test may end with a question still open. Ending its modal state here, and then
               running the posted messages, lets the callbacks finish while the host, the list of
               commands and the device still exist. */
            if (auto* window = alerts.getCurrentAlertWindow(); window != nullptr && window->isCurrentlyModal (false))
                window->exitModalState (0);

            pumpPostedMessages();
        }

        juce::ValueTree profiles() const    { return device.state.getChildWithName (shared::treeIds::Profiles); }

        /** A profile file as an export writes it: "Devices" / "Device" / "State". */
        juce::File writeProfileFile (const juce::String& name)
        {
            juce::ValueTree devices ("Devices");
            juce::ValueTree exported ("Device");
            /* A tree can have only one parent, so a copy goes into the export and the device keeps
               its own state. */
            exported.appendChild (device.state.createCopy(), nullptr);
            devices.appendChild (exported, nullptr);
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (shared::writeProfileFile (devices, true, file));
            return file;
        }

        FixtureDevice device = loadFixtureDevice();
        juce::ValueTree windowState { "MainWindow" };
        shared::ui::AlertWindowManager alerts;
        ProfileDialogueHost host;
        std::vector<SentCommand> sent;
        TemporaryFolder folder;
    };

    using tavra::test::answer;
    using tavra::test::findButton;
    using tavra::test::waitForAlert;
}

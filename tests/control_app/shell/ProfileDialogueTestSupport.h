#pragma once

#include "control_app/panels/profiles/ProfileDialogueHost.h"
#include "shared/model/profiles/ProfileFile.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryFolder.h"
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
                return true;
            };
        }

        ~DialogueFixture()
        {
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

    inline shared::ui::TavraAlertWindow* waitForAlert (shared::ui::AlertWindowManager& alerts, const juce::String& title)
    {
        const auto isUp = [&]
        {
            auto* window = alerts.getCurrentAlertWindow();
            return window != nullptr && window->getName() == title && window->isCurrentlyModal (false);
        };

        EXPECT_TRUE (pumpMessagesUntil (isUp)) << "no alert " << title;
        return isUp() ? alerts.getCurrentAlertWindow() : nullptr;
    }

    inline juce::TextButton* findButton (shared::ui::TavraAlertWindow& window, const juce::String& text)
    {
        for (auto* b : window.getButtons())
            if (b->getButtonText() == text)
                return b;

        return nullptr;
    }

    /** Presses a button of the alert with this title, putting the text into its editor first when one is given. */
    inline void answer (shared::ui::AlertWindowManager& alerts, const juce::String& title, const juce::String& button,
                        std::optional<juce::String> typed = std::nullopt)
    {
        auto* window = waitForAlert (alerts, title);
        ASSERT_NE (window, nullptr);

        if (typed)
        {
            auto* editor = window->getTextEditor (shared::ui::AlertWindowManager::editorName);
            ASSERT_NE (editor, nullptr);
            editor->setText (*typed);
        }

        auto* pressed = findButton (*window, button);
        ASSERT_NE (pressed, nullptr) << button;
        ASSERT_TRUE (pressed->isEnabled()) << button;
        pressed->triggerClick();
        // The next alert may replace (and delete) this one before the wait sees it end.
        ASSERT_TRUE (pumpMessagesUntil ([window = juce::Component::SafePointer<juce::Component> (window)]
        {
            return window == nullptr || ! window->isCurrentlyModal (false);
        }));
        pumpPostedMessages();
    }
}

#pragma once

#include "shared/gui/AlertWindowManager.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <optional>

// Answering the control program's alerts in tests as a user does: wait for the alert, type, press.
namespace tavra::test
{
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

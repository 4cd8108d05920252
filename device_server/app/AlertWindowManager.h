#pragma once

#include "shared/gui/AlertWindowManager.h"

namespace deviceserver
{
    /** The device server's alerts: the program's alert helper with plain button texts (all enabled),
        the first of two or more buttons answering Return, editor text put in without a change
        notification, no numbers and no input filter.

        Unlike the program's alerts, a request that another one replaces is always answered (with its
        dismiss result): whoever asked, e.g. about a waiting client, must not wait for ever.

        Message thread only.
    */
    class AlertWindowManager
    {
    public:
        using Callback = std::function<void (int result, const juce::String& editorText)>;

        void showAlertWindow (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                              int icon, juce::Component* associatedComponent, Callback callback,
                              const juce::String& editorText = {}, juce::Component* customComponent = nullptr);

        /** For dialogs that need their own Return, Escape or focus rules. Returns the alert's number. */
        int showAlertWindow (shared::ui::AlertWindowManager::Request request);

        /** Closes the alert with that number if it is up, or drops it if it is still to come; it finishes
            with its dismiss result.
        */
        bool dismissAlertWindow (int number)    { return alerts.dismissAlertWindow (number); }

        shared::ui::TavraAlertWindow* getCurrentAlertWindow() const noexcept  { return alerts.getCurrentAlertWindow(); }

    private:
        shared::ui::AlertWindowManager alerts;
    };
}

/*
 * Fills requests for the shared alert helper: the overload with loose arguments builds one and
 * hands it to the other, which sets the two rules that the device server's alerts have in common
 * and passes it on.
 */
#include "device_server/app/AlertWindowManager.h"

namespace deviceserver
{
    void AlertWindowManager::showAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::StringArray& buttons, int, juce::Component* associatedComponent,
                                              Callback callback, const juce::String& editorText, juce::Component* customComponent)
    {
        shared::ui::AlertWindowManager::Request request;
        request.title = title;
        request.message = message;

        for (const auto& text : buttons)
            request.buttons.push_back ({ text, true });

        request.associatedComponent = associatedComponent;

        // An empty callback stays unwrapped, as a wrapper around it would throw when called.
        if (callback)
            request.callback = [callback] (int result, juce::String text) { callback (result, text); };

        request.editorText = editorText;
        request.customComponent = customComponent;
        request.returnKeyButton = buttons.size() >= 2 ? 0 : -1;
        showAlertWindow (std::move (request));
    }

    int AlertWindowManager::showAlertWindow (shared::ui::AlertWindowManager::Request request)
    {
        // Set here, over whatever the caller chose, so that both overloads follow the same rules.
        request.notifyEditorText = false;
        request.answerWhenReplaced = true;
        return alerts.showAlertWindow (std::move (request));
    }
}

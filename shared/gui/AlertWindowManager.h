#pragma once

#include "shared/gui/AlertButtonSpec.h"
#include "shared/gui/TavraAlertWindow.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace shared::ui
{
    /** Shows the program's prompts, one styled alert window at a time.

        A request is carried out requestDelayMs later on the message thread, never sooner, and never before
        an earlier request (the later one always ends on top); a request dismisses the alert that is showing, which finishes with its dismiss result (0 unless the request says otherwise).
        With n buttons, button i (from 0 at the top) gives i + 1 and the last button 0; Escape and the
        window's close button give the dismiss result. The first of two or more buttons answers Return
        when it is enabled; a single button always does.

        Message thread only.
    */
    class AlertWindowManager : private juce::Timer
    {
    public:
        using Callback = std::function<void (int result, juce::String editorText)>;

        static constexpr int requestDelayMs = 100;
        static constexpr const char* editorName = "txtEditor";

        /** Layout of a plain alert (no custom component). */
        static constexpr int windowWidth = 530;
        static constexpr int buttonGap = 20;
        static constexpr int editorExtraHeight = 80;
        static constexpr int editorWidth = 400, editorHeight = 40;
        static constexpr int customComponentGap = 15;

        /** Everything a request carries. The defaults are the control program's alerts. */
        struct Request
        {
            juce::String title, message;
            std::vector<AlertButtonSpec> buttons;
            juce::Component* associatedComponent = nullptr;
            Callback callback;
            juce::String editorText;                    // empty: no editor
            juce::Component* customComponent = nullptr; // not owned

            /** The result of Escape, the close button, a dismissal and (unless replacedResult says otherwise)
                a replacing request. */
            int dismissResult = 0;

            /** The result when a later request replaces this alert, for a question whose Escape and
                replacement mean different things; unset: dismissResult. */
            std::optional<int> replacedResult;

            /** The button that answers Return: unset for the usual rule, -1 for none. */
            std::optional<int> returnKeyButton;

            /** False: no button takes keyboard focus, so only the Return rule above decides Return. */
            bool buttonsTakeFocus = true;

            /** False: the alert comes up without taking keyboard focus or raising the program. */
            bool takeFocus = true;

            /** Put the editor text in with a change notification (through the input filter). */
            bool notifyEditorText = true;

            /** A request replaced before its answer is called with dismissResult (else never called). */
            bool answerWhenReplaced = false;

            /** With an editor: the first button is enabled only while this accepts the editor's text
                (unset: the button spec alone decides). */
            std::function<bool (const juce::String& editorText)> acceptsEditorText;
        };

        AlertWindowManager();
        ~AlertWindowManager();

        /** Schedules the alert; returns the number of the alert it will show. The icon type is accepted
            and not shown. Neither the associated nor the custom component is owned.
        */
        int showAlertWindow (const juce::String& title, const juce::String& message, const std::vector<AlertButtonSpec>& buttons,
                             juce::MessageBoxIconType iconType, juce::Component* associatedComponent, Callback callback,
                             const juce::String& editorText = {}, juce::Component* customComponent = nullptr);

        int showAlertWindow (Request request);

        /** How long after its request an alert comes up (requestDelayMs unless changed). */
        void setRequestDelay (int milliseconds) noexcept   { requestDelay = milliseconds; }

        /** Closes the alert with this number if it is up, or drops it if it is still to come (then it never
            shows); either way it finishes with its dismiss result. True when it did.
        */
        bool dismissAlertWindow (int number);

        /** Filters the editors of later alerts and, at once, the editor of the current one; null is ignored. */
        void setTextEditorFilter (juce::TextEditor::InputFilter* filter);

        /** The current alert window (also after it was dismissed, until the next one), or null. */
        TavraAlertWindow* getCurrentAlertWindow() const noexcept   { return current.get(); }

        /** Builds the alert window of a request as it is shown (without showing it). */
        static std::unique_ptr<TavraAlertWindow> createAlertWindow (const Request& request, int alertNumber,
                                                                    juce::TextEditor::InputFilter* filter = nullptr);

        /** The result of button index of numButtons (from 0 at the top). */
        static int getButtonResult (int index, int numButtons) noexcept;

    private:
        /** A request still to come up, and when (on the high-resolution millisecond counter). */
        struct Pending
        {
            int number;
            Request request;
            double dueMs;
        };

        /** Carries out the requests that are due, in the order they were made. */
        void timerCallback() override;
        void waitForNextDue();
        void showNow (const Request& request, int number);
        void finish (int number, int result);

        std::unique_ptr<TavraAlertWindow> current;
        Request currentRequest;
        bool currentIsOpen = false;
        juce::TextEditor* currentEditor = nullptr;
        juce::TextEditor::InputFilter* editorFilter = nullptr;
        int nextAlertNumber = 0;
        std::set<int> comingUp; // requested, not yet up
        std::deque<Pending> pending; // in the order of request
        int requestDelay = requestDelayMs;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        JUCE_DECLARE_NON_COPYABLE (AlertWindowManager)
    };
}

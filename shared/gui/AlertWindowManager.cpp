/*
 * Queues requests for alerts and shows them one at a time in a modal window. showAlertWindow gives
 * each request a number and a due time, the timer takes due requests from the front of the queue,
 * and showNow builds the window and makes it modal. The window's end comes back through a modal
 * callback to finish, which hands the result to the request's callback. A number stays in comingUp
 * until its alert is shown or dismissed, and the shared alive flag tells late callbacks whether
 * the manager still exists.
 */
#include "shared/gui/AlertWindowManager.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"

#include <cmath>

namespace shared::ui
{
    AlertWindowManager::AlertWindowManager() = default;

    AlertWindowManager::~AlertWindowManager()
    {
        // The flag is cleared before the window is ended, so the modal callback that follows does
        // not reach into the deleted manager. The open alert and the requests still waiting
        // therefore get no answer.
        stopTimer();
        *alive = false;

        if (current != nullptr)
            current->exitModalState (currentRequest.dismissResult);
    }

    int AlertWindowManager::getButtonResult (int index, int numButtons) noexcept
    {
        // The last button gives 0, the others count from 1: three buttons give 1, 2 and 0, a
        // single one gives 0.
        return index == numButtons - 1 ? 0 : index + 1;
    }

    int AlertWindowManager::showAlertWindow (const juce::String& title, const juce::String& message,
                                             const std::vector<AlertButtonSpec>& buttons, juce::MessageBoxIconType,
                                             juce::Component* associatedComponent, Callback callback,
                                             const juce::String& editorText, juce::Component* customComponent)
    {
        // Request members not filled here keep their defaults.
        Request request;
        request.title = title;
        request.message = message;
        request.buttons = buttons;
        request.associatedComponent = associatedComponent;
        request.callback = std::move (callback);
        request.editorText = editorText;
        request.customComponent = customComponent;
        return showAlertWindow (std::move (request));
    }

    int AlertWindowManager::showAlertWindow (Request request)
    {
        // The open alert ends as soon as a new one is asked for, not when the new one comes up.
        // currentIsOpen stays true, so finish can still pass the answer on until showNow replaces
        // the window.
        if (current != nullptr && current->isCurrentlyModal (false))
        {
            // Ended before it is hidden: hiding a modal window ends it with 0.
            current->exitModalState (currentRequest.replacedResult.value_or (currentRequest.dismissResult));
            current->setVisible (false);
        }

        const auto number = nextAlertNumber++;
        comingUp.insert (number);
        pending.push_back ({ number, std::move (request), juce::Time::getMillisecondCounterHiRes() + requestDelay });

        // With more than one request waiting, the timer has been set for an earlier one, and
        // timerCallback sets it again for the rest.
        if (pending.size() == 1)
            waitForNextDue();

        return number;
    }

    void AlertWindowManager::timerCallback()
    {
        // Each start of the timer serves for one wait; waitForNextDue starts it again if requests
        // remain.
        stopTimer();
        // A copy of the shared pointer, so the flag can still be read after a callback has deleted
        // the manager.
        const auto flag = alive;

        // One at a time from the front: a later request never comes up before an earlier one that would
        // then replace it, whatever their delays or however the timer fired.
        while (! pending.empty() && juce::Time::getMillisecondCounterHiRes() >= pending.front().dueMs)
        {
            // Taken out of the queue before its callback runs, because that callback may queue
            // further requests.
            auto next = std::move (pending.front());
            pending.pop_front();

            // Nothing to erase means that dismissAlertWindow has already removed the number. The
            // request stayed in the queue and gets its answer here, when it falls due.
            if (comingUp.erase (next.number) > 0)
                showNow (next.request, next.number);
            else if (next.request.callback)
                next.request.callback (next.request.dismissResult, {}); // dismissed before it came up

            if (! *flag)
                return; // an answer deleted the manager
        }

        waitForNextDue();
    }

    void AlertWindowManager::waitForNextDue()
    {
        if (pending.empty())
            return;

        // JUCE's timer thread counts a new timer's delay from its own last wake-up, up to 100 ms before
        // it is started, so a timer can fire early: it is then started again for the rest.
        const auto waitMs = (int) std::ceil (pending.front().dueMs - juce::Time::getMillisecondCounterHiRes());
        // Rounded up so as not to wake before the due time: 12.3 ms left waits 13. An overdue
        // request gives 0 or less and waits 1.
        startTimer (juce::jmax (1, waitMs));
    }

    void AlertWindowManager::showNow (const Request& request, int number)
    {
        if (current != nullptr)
        {
            // The replaced alert's answer is dropped, unless its request wants to hear that it went.
            if (currentIsOpen && currentRequest.answerWhenReplaced && currentRequest.callback)
                currentRequest.callback (currentRequest.replacedResult.value_or (currentRequest.dismissResult),
                                         currentEditor != nullptr ? currentEditor->getText() : juce::String());

            current->exitModalState (currentRequest.replacedResult.value_or (currentRequest.dismissResult));
            // The old window's modal callback can still arrive after this; finish then ignores it.
            currentIsOpen = false;
        }

        // The editor belongs to the old window, which the next assignment destroys.
        currentEditor = nullptr;
        current = createAlertWindow (request, number, editorFilter);
        currentRequest = request;
        // Null when the request has no editor text, as the window then has no editor.
        currentEditor = current->getTextEditor (editorName);
        currentIsOpen = true;

        // The answer comes later, when the manager may be gone or another alert may be up, hence
        // the captured flag and number. The last argument keeps JUCE from deleting the window,
        // which current owns.
        current->enterModalState (false, juce::ModalCallbackFunction::create ([this, flag = alive, number] (int result)
        {
            if (*flag)
                finish (number, result);
        }), false);

        if (request.takeFocus)
        {
            // The application comes forward first, since a window of a background process cannot
            // count on getting the keyboard focus.
            if (! juce::Process::isForegroundProcess())
                juce::Process::makeForegroundProcess();

            current->toFront (true);
        }
        else
        {
            current->toFront (false);
        }
    }

    void AlertWindowManager::finish (int number, int result)
    {
        // Lets an answer through once, and just for the alert that is showing: late answers of a
        // replaced window carry another number.
        if (current == nullptr || current->getAlertNumber() != number || ! currentIsOpen)
            return;

        currentIsOpen = false;
        current->exitModalState (result);
        current->setVisible (false);

        // The callback runs last, with the window ended and hidden, so that it can ask for the
        // next alert itself.
        if (currentRequest.callback)
        {
            const auto text = currentRequest.editorText.isNotEmpty() && currentEditor != nullptr ? currentEditor->getText() : juce::String();
            currentRequest.callback (result, text);
        }
    }

    bool AlertWindowManager::dismissAlertWindow (int number)
    {
        // For an alert not yet shown it is enough to remove the number: timerCallback then answers
        // the request instead of showing it.
        if (comingUp.erase (number) > 0)
            return true;

        // False for an unknown number and for an alert that has been replaced or has already
        // ended.
        if (current == nullptr || current->getAlertNumber() != number || ! current->isCurrentlyModal (false))
            return false;

        // The request's callback is not called here; the answer goes through the modal callback
        // and finish.
        current->exitModalState (currentRequest.dismissResult);
        current->setVisible (false);
        return true;
    }

    void AlertWindowManager::setTextEditorFilter (juce::TextEditor::InputFilter* filter)
    {
        if (filter == nullptr)
            return;

        // Kept for later alerts too. The editors do not take ownership, so the filter must outlive
        // those that use it.
        editorFilter = filter;

        if (current == nullptr)
            return;

        if (auto* editor = current->getTextEditor (editorName))
        {
            editor->setInputFilter (filter, false);
            // An input filter acts on text being entered, not on setText, so the text already
            // there is filtered by hand. The notification lets the first button follow the new
            // text.
            editor->setText (filter->filterNewText (*editor, editor->getText()), true);
        }
    }

    //==============================================================================
    std::unique_ptr<TavraAlertWindow> AlertWindowManager::createAlertWindow (const Request& request, int alertNumber,
                                                                             juce::TextEditor::InputFilter* filter)
    {
        auto window = std::make_unique<TavraAlertWindow> (request.title, request.message, request.associatedComponent,
                                                          alertNumber, request.dismissResult);
        auto& lf = window->getLookAndFeel();
        juce::TextEditor* editor = nullptr;

        // Empty editor text means no editor at all, not an editor that starts empty.
        if (request.editorText.isNotEmpty())
        {
            window->addTextEditor (editorName, {}, {}, false);
            editor = window->getTextEditor (editorName);

            if (filter != nullptr)
                editor->setInputFilter (filter, false);

            editor->setText (filter != nullptr ? filter->filterNewText (*editor, request.editorText) : request.editorText,
                             request.notifyEditorText);
            editor->setJustification (juce::Justification::centred);
        }

        const auto textColour = lf.findColour (juce::AlertWindow::textColourId);
        const auto backgroundColour = lf.findColour (juce::AlertWindow::backgroundColourId);
        const auto numButtons = (int) request.buttons.size();
        // By default Return presses the first button, if there are at least two and it is enabled.
        // Otherwise -1 matches no index and no button gets the key here.
        const auto returnButton = request.returnKeyButton.value_or (numButtons >= 2 && request.buttons.front().enabled ? 0 : -1);

        for (int i = 0; i < numButtons; ++i)
        {
            const auto& buttonSpec = request.buttons[(size_t) i];
            const auto result = getButtonResult (i, numButtons);
            // A disabled button gets no Return key, even when the request names it.
            const auto answersReturn = i == returnButton && buttonSpec.enabled;

            window->addButton (buttonSpec.text, result, answersReturn ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress());
            auto* button = window->findButton (result);

            button->setColour (outlineColourId, textColour);
            button->setEnabled (buttonSpec.enabled);
            button->setWantsKeyboardFocus (request.buttonsTakeFocus);

            // Buttons are filled with the alert's text colour and labelled in its background colour; the
            // last one, usually the way out, in black and white.
            auto fill = textColour, label = backgroundColour;

            if (i == numButtons - 1)
            {
                // With an amount of 1, contrasting gives plain black or white, whichever stands
                // out: a white text colour makes a black fill.
                fill = fill.contrasting (1.0f);
                label = label.contrasting (1.0f);
            }

            setStyle (*button, ButtonStyle::outlinedPill);
            button->setColour (juce::TextButton::buttonColourId, fill);
            button->setColour (juce::TextButton::textColourOnId, label);
            button->setColour (juce::TextButton::textColourOffId, label);
        }

        // A first button that the request disables stays so whatever is typed, as it is not tied
        // to the text.
        if (auto* first = window->findButton (getButtonResult (0, numButtons));
            first != nullptr && editor != nullptr && request.acceptsEditorText != nullptr && request.buttons.front().enabled)
        {
            const auto follow = [first, editor, accepts = request.acceptsEditorText] { first->setEnabled (accepts (editor->getText())); };
            editor->onTextChange = follow;
            // Run once by hand, since onTextChange does not report the text the editor starts
            // with.
            follow();
        }

        window->getTextLayout();
        const auto buttons = window->getButtons();

        if (auto* custom = request.customComponent)
        {
            window->showCustomComponent (custom);

            const auto top = (int) window->getTextBottom() + customComponentGap;
            // Suppose the text ends at 80, the gap is 10 and the component sits at 60: it goes to
            // 90, so moved is 30, and the buttons go down by 40.
            const auto moved = top - custom->getY();
            custom->setTopLeftPosition (custom->getX(), top);

            for (auto* button : buttons)
                button->setTopLeftPosition (button->getX(), button->getY() + moved + customComponentGap);

            // Up by moved and taller by twice that, which leaves the window's centre where it was:
            // 30 up and 60 taller in the same example.
            window->setBounds (window->getX(), window->getY() - moved, window->getWidth(), window->getHeight() + 2 * moved);
        }
        else
        {
            window->setSize (windowWidth, window->getHeight());
            window->getTextLayout();

            const auto buttonHeight = lf.getAlertWindowButtonHeight();
            auto height = juce::roundToInt (window->getTextBottom()) + 70;

            if (editor != nullptr)
            {
                height += editorExtraHeight;
                editor->setSize (editorWidth, editorHeight);
                // Set before the button rows are added to the height, so the distance from the
                // text does not depend on the number of buttons.
                editor->setCentrePosition (windowWidth / 2, height - 100);
            }

            height += numButtons * (buttonHeight + buttonGap);
            window->setSize (windowWidth, height);
            window->getTextLayout();

            // From the bottom up: the last button leaves a button height and a gap below it.
            auto y = height - (buttonHeight + buttonGap);

            // With a height of 300, buttons of 30 and a gap of 10, y starts at 260; the last
            // button goes to 230 and the one before it to 190.
            for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
            {
                y -= buttonHeight;
                (*it)->setBounds ((windowWidth - TeskLookAndFeel::alertButtonWidth) / 2, y, TeskLookAndFeel::alertButtonWidth, buttonHeight);
                y -= buttonGap;
            }
        }

        // Comes last because centring needs the final size.
        if (request.associatedComponent != nullptr)
            window->centreAroundComponent (request.associatedComponent, window->getWidth(), window->getHeight());

        return window;
    }
}

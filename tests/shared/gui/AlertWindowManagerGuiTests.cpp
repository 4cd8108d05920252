/*
 * Exercises alert windows in two ways. Tests of layout, colours and shortcuts build a window
 * directly with createAlertWindow and measure it, with no delay or message loop involved. The
 * others go through the manager: a request returns a number at once, the window comes up later
 * from the message loop, and the answer arrives later still through a callback. Those tests
 * therefore pump messages after each step, find their window by its number, and count callbacks to
 * tell an answered request from one that was dropped.
 */
#include "shared/gui/AlertWindowManager.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace shared::ui;

using tavra::test::pumpMessagesFor;
using tavra::test::pumpMessagesUntil;

namespace
{
    // Changes text visibly without refusing any, so a test can tell from the editor's contents
    // whether the filter has run.
    struct UpperCaseFilter : public juce::TextEditor::InputFilter
    {
        juce::String filterNewText (juce::TextEditor&, const juce::String& text) override  { return text.toUpperCase(); }
    };

    // Records what an alert's callback was given. The count matters as much as the result: it
    // tells a dropped answer from one that has come, and one answer from two.
    struct Answer
    {
        int calls = 0, result = -1;
        juce::String text;

        AlertWindowManager::Callback callback()
        {
            // The callback holds a pointer to this Answer, so the Answer must stay where it is
            // until the callback has run or been dropped.
            return [this] (int r, juce::String t) { ++calls; result = r; text = t; };
        }
    };

    std::vector<AlertButtonSpec> buttonsOf (std::initializer_list<const char*> texts)
    {
        std::vector<AlertButtonSpec> buttons;

        for (auto* text : texts)
            buttons.push_back ({ text, true });

        return buttons;
    }

    // A request without editorText makes an alert with no text editor; the other fields keep their
    // defaults unless a test sets them.
    AlertWindowManager::Request requestOf (std::initializer_list<const char*> texts, const juce::String& editorText = {})
    {
        AlertWindowManager::Request request;
        request.title = "SAVE PROFILE";
        request.message = "Do you want to save the changes of this profile?";
        request.buttons = buttonsOf (texts);
        request.editorText = editorText;
        return request;
    }

    class AlertWindowManagerTest : public ::testing::Test
    {
    protected:
        // Pumps messages until the alert with this number is both current and modal. The number
        // keeps an earlier alert that is still current from being taken for the new one. If the
        // wait runs out, whatever is current is returned, which may be null or another alert, so
        // callers check the result before using it.
        TavraAlertWindow* waitForAlert (int number)
        {
            pumpMessagesUntil ([&] { return manager->getCurrentAlertWindow() != nullptr
                                             && manager->getCurrentAlertWindow()->getAlertNumber() == number
                                             && manager->getCurrentAlertWindow()->isCurrentlyModal (false); });
            return manager->getCurrentAlertWindow();
        }

        // The order of these members matters: they are destroyed in reverse, so the manager goes
        // first, then the default look and feel is handed back, and only then is the look and feel
        // itself destroyed.
        TeskDarkLookAndFeel lf;
        tavra::test::ScopedDefaultLookAndFeel defaultLookAndFeel { lf };
        std::unique_ptr<AlertWindowManager> manager = std::make_unique<AlertWindowManager>();
    };
}

TEST_F (AlertWindowManagerTest, PlainAlertIs530WideWithTextButtonsAndGapsStackedFromTheBottom)
{
    for (int numButtons = 1; numButtons <= 3; ++numButtons)
    {
        auto request = requestOf ({ "ONE", "TWO", "THREE" });
        // Cutting the list down keeps the first texts, so the single-button pass shows ONE as both
        // first and last button.
        request.buttons.resize ((size_t) numButtons);
        auto window = AlertWindowManager::createAlertWindow (request, 0);

        const auto textHeight = juce::roundToInt (window->getTextBottom()) - TavraAlertWindow::textTop;
        EXPECT_GT (textHeight, 38);
        EXPECT_EQ (window->getWidth(), 530);
        // Each button takes 60 pixels, 40 for itself and 20 for a gap, on top of the text and a
        // fixed 140.
        EXPECT_EQ (window->getHeight(), textHeight + 140 + numButtons * 60);

        const auto buttons = window->getButtons();
        ASSERT_EQ ((int) buttons.size(), numButtons);

        for (int i = 0; i < numButtons; ++i)
        {
            // Counted up from the bottom edge: with three buttons the tops lie 220, 160 and 100
            // pixels above it. The left edge is (530 - 300) / 2 = 115.
            const auto expectedTop = window->getHeight() - 60 - (numButtons - i) * 40 - (numButtons - 1 - i) * 20;
            EXPECT_EQ (buttons[(size_t) i]->getBounds(), juce::Rectangle<int> (115, expectedTop, 300, 40)) << numButtons << " " << i;
            // The last button answers 0 and the others their position from 1, so three buttons
            // give 1, 2 and 0. Callbacks receive these same numbers as results.
            EXPECT_EQ (buttons[(size_t) i]->getCommandID(), i == numButtons - 1 ? 0 : i + 1);
            EXPECT_EQ (getStyle (*buttons[(size_t) i]), ButtonStyle::outlinedPill);
        }
    }
}

TEST_F (AlertWindowManagerTest, EditorAddsEightyPixelsAndSitsCentredAboveTheButtons)
{
    auto plain = AlertWindowManager::createAlertWindow (requestOf ({ "SAVE", "CANCEL" }), 0);
    auto withEditor = AlertWindowManager::createAlertWindow (requestOf ({ "SAVE", "CANCEL" }, "NEW PROFILE"), 1);

    EXPECT_EQ (withEditor->getHeight(), plain->getHeight() + 80);

    auto* editor = withEditor->getTextEditor (AlertWindowManager::editorName);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "NEW PROFILE");
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 40);
    // 265 is half of the 530 width. With two buttons the upper one starts 160 pixels above the
    // bottom edge; the editor's centre is at 220 and its lower edge at 200, which leaves 40 pixels
    // between them.
    EXPECT_EQ (editor->getBounds().getCentre(), juce::Point<int> (265, withEditor->getHeight() - 120 - 100));
    EXPECT_EQ (plain->getTextEditor (AlertWindowManager::editorName), nullptr);
}

TEST_F (AlertWindowManagerTest, CustomComponentSitsBelowTheTextAndPushesTheButtonsDown)
{
    juce::Component custom;
    custom.setSize (300, 120);
    auto request = requestOf ({ "OVERWRITE", "CANCEL" });
    request.customComponent = &custom;
    auto window = AlertWindowManager::createAlertWindow (request, 1);

    EXPECT_EQ (custom.getParentComponent(), window.get());
    EXPECT_EQ (custom.getY(), (int) window->getTextBottom() + 15);
    EXPECT_EQ (custom.getHeight(), 120);

    // Every button is checked, not just the top one, so none may overlap the component or come
    // closer to it than 15 pixels.
    for (auto* button : window->getButtons())
        EXPECT_GE (button->getY(), custom.getBottom() + 15) << button->getButtonText();

    EXPECT_LE (window->getButtons().back()->getBottom(), window->getHeight());
    // The component belongs to the test, so it is taken out of the window before either is
    // destroyed.
    window->removeChildComponent (&custom);
}

TEST_F (AlertWindowManagerTest, ButtonsAreFilledInTheTextColourAndTheLastInBlackAndWhite)
{
    auto window = AlertWindowManager::createAlertWindow (requestOf ({ "SAVE", "CANCEL" }), 0);
    // Buttons are looked up by result: 1 is SAVE, the first, and 0 is CANCEL, the last.
    auto* save = window->findButton (1);
    auto* cancel = window->findButton (0);

    EXPECT_EQ (save->findColour (juce::TextButton::buttonColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (save->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff0c0c0cu);
    EXPECT_EQ (cancel->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (cancel->findColour (juce::TextButton::textColourOnId).getARGB(), 0xffffffffu);
    EXPECT_EQ (cancel->findColour (outlineColourId).getARGB(), 0xffffffffu);
}

TEST_F (AlertWindowManagerTest, ReturnBelongsToTheFirstOfSeveralEnabledButtons)
{
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);

    auto two = AlertWindowManager::createAlertWindow (requestOf ({ "SAVE", "CANCEL" }), 0);
    EXPECT_TRUE (two->findButton (1)->isRegisteredForShortcut (returnKey));
    EXPECT_FALSE (two->findButton (0)->isRegisteredForShortcut (returnKey));

    // A disabled first button must not keep the shortcut, or Return would point at a choice the
    // user cannot make.
    auto disabledFirst = requestOf ({ "SAVE", "CANCEL" });
    disabledFirst.buttons[0].enabled = false;
    auto window = AlertWindowManager::createAlertWindow (disabledFirst, 0);
    EXPECT_FALSE (window->findButton (1)->isRegisteredForShortcut (returnKey));
    EXPECT_FALSE (window->findButton (1)->isEnabled());

    auto none = requestOf ({ "A", "B", "C" });
    // -1 names no button, so Return is left unassigned even though all three are enabled.
    none.returnKeyButton = -1;
    window = AlertWindowManager::createAlertWindow (none, 0);

    for (auto* button : window->getButtons())
        EXPECT_FALSE (button->isRegisteredForShortcut (returnKey));
}

TEST_F (AlertWindowManagerTest, AlertShowsAfterTheDelayAndEachButtonReturnsItsResult)
{
    for (int index = 0; index < 3; ++index)
    {
        Answer answer;
        // Taken before the request, so the time measured from here is never shorter than the time
        // the alert has really been waiting.
        const auto requested = juce::Time::getMillisecondCounterHiRes();
        const auto number = manager->showAlertWindow ("TITLE", "Message", buttonsOf ({ "ONE", "TWO", "THREE" }),
                                                      juce::MessageBoxIconType::NoIcon, nullptr, answer.callback());

        pumpMessagesFor (40);

        // A timer never fires early: before the delay has passed the alert cannot be up (a busy machine
        // may take longer than the delay to get here, and then there is nothing to check).
        if (juce::Time::getMillisecondCounterHiRes() - requested < AlertWindowManager::requestDelayMs)
        {
            // On later passes the previous alert may still be the current one, so a window is
            // allowed here as long as it does not carry the new number.
            EXPECT_TRUE (manager->getCurrentAlertWindow() == nullptr || manager->getCurrentAlertWindow()->getAlertNumber() != number);
        }

        auto* window = waitForAlert (number);
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isVisible());

        // triggerClick posts the click as a message rather than acting on it at once, so the
        // answer comes only while messages are pumped.
        window->getButtons()[(size_t) index]->triggerClick();
        // Waiting here also keeps this pass's Answer alive until its callback has used it.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.calls > 0; }));
        EXPECT_EQ (answer.result, index == 2 ? 0 : index + 1);
        EXPECT_FALSE (window->isVisible());
    }
}

// JUCE's timer thread counts a new timer's delay from its own last wake-up, which may be up to 100 ms
// before the request (it sleeps that long when no timer is due): each alert here is asked for late in
// such a sleep, with no window up whose repaints would wake it sooner.
TEST_F (AlertWindowManagerTest, AnAlertNeverComesUpBeforeItsDelayHowLateInTheTimerThreadsSleepItIsAskedFor)
{
    for (const auto lateBy : { 60, 75, 90 })
    {
        SCOPED_TRACE (lateBy);

        // A timer's callback comes right after the timer thread has woken.
        bool woken = false;
        // The callback serves only as a mark of when the timer thread last woke; lateBy
        // milliseconds are then spent in its next sleep before the alert is asked for.
        juce::Timer::callAfterDelay (1, [&] { woken = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return woken; }));
        pumpMessagesFor (lateBy);

        Answer answer;
        const auto requested = juce::Time::getMillisecondCounterHiRes();
        const auto number = manager->showAlertWindow ("TITLE", "Message", buttonsOf ({ "OK" }), juce::MessageBoxIconType::NoIcon,
                                                      nullptr, answer.callback());
        auto* window = waitForAlert (number);
        const auto shownAfter = juce::Time::getMillisecondCounterHiRes() - requested;
        ASSERT_NE (window, nullptr);
        // A delay counted from the thread's last wake-up would fail this: asked for 90 ms into the
        // sleep, the alert would come up to 90 ms early.
        EXPECT_GE (shownAfter, AlertWindowManager::requestDelayMs);

        window->getButtons()[0]->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.calls > 0; }));
    }
}

// What the user must answer is what was asked last: an earlier request that came up after a later one
// would replace it.
TEST_F (AlertWindowManagerTest, TheLaterOfTwoRequestsEndsOnTopWhateverTheirDelays)
{
    Answer first, second;
    // With these two delays the first request would fall due about 150 ms after the second, the
    // reverse of the order in which they were made.
    manager->setRequestDelay (150);
    manager->showAlertWindow ("FIRST", "Message", buttonsOf ({ "OK" }), juce::MessageBoxIconType::NoIcon, nullptr, first.callback());
    manager->setRequestDelay (0);
    const auto number = manager->showAlertWindow ("SECOND", "Message", buttonsOf ({ "OK" }), juce::MessageBoxIconType::NoIcon,
                                                  nullptr, second.callback());

    auto* window = waitForAlert (number);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "SECOND");

    // Long enough for the first to have come up had it been left to its own delay.
    pumpMessagesFor (300);
    ASSERT_NE (manager->getCurrentAlertWindow(), nullptr);
    EXPECT_EQ (manager->getCurrentAlertWindow()->getName(), "SECOND");
    // The later alert must still be modal as well as current, so that it can still be answered.
    EXPECT_TRUE (manager->getCurrentAlertWindow()->isCurrentlyModal (false));
    EXPECT_EQ (first.calls, 0); // replaced: its answer is dropped
    EXPECT_EQ (second.calls, 0);
}

TEST_F (AlertWindowManagerTest, ReturnAndEscapeOnATwoButtonAlert)
{
    // Return gives the first button's result, 1, and Escape the last one's, 0.
    const std::tuple<juce::KeyPress, int> cases[] = { { juce::KeyPress (juce::KeyPress::returnKey), 1 },
                                                      { juce::KeyPress (juce::KeyPress::escapeKey), 0 } };

    for (const auto& [key, expected] : cases)
    {
        Answer answer;
        auto request = requestOf ({ "SAVE", "CANCEL" });
        request.callback = answer.callback();
        auto* window = waitForAlert (manager->showAlertWindow (request));
        ASSERT_NE (window, nullptr);

        // The key is handed straight to the window, so the test does not depend on the window
        // having keyboard focus.
        window->keyPressed (key);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.calls > 0; }));
        EXPECT_EQ (answer.result, expected);
    }

    Answer single;
    auto request = requestOf ({ "OK" });
    request.callback = single.callback();
    auto* window = waitForAlert (manager->showAlertWindow (request));
    ASSERT_NE (window, nullptr);
    window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return single.calls > 0; }));
    // A lone button is also the last one, so Return answers 0 here and not 1 as with two buttons.
    EXPECT_EQ (single.result, 0);
}

TEST_F (AlertWindowManagerTest, CallbackReceivesTheEditedTextWithTheResult)
{
    Answer answer;
    auto request = requestOf ({ "SAVE", "CANCEL" }, "NEW PROFILE");
    request.callback = answer.callback();
    auto* window = waitForAlert (manager->showAlertWindow (request));
    ASSERT_NE (window, nullptr);

    // Changed after the alert is up, so the callback can only pass the test by reading the editor
    // when the button is clicked, not by repeating the text of the request.
    window->getTextEditor (AlertWindowManager::editorName)->setText ("STUDIO A");
    window->findButton (1)->triggerClick();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer.calls > 0; }));
    EXPECT_EQ (answer.result, 1);
    EXPECT_EQ (answer.text, "STUDIO A");
}

TEST_F (AlertWindowManagerTest, InputFilterAppliesToLaterEditorsAndAtOnceToTheShowingOne)
{
    UpperCaseFilter filter;

    auto* window = waitForAlert (manager->showAlertWindow (requestOf ({ "SAVE", "CANCEL" }, "studio")));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTextEditor (AlertWindowManager::editorName)->getText(), "studio");

    manager->setTextEditorFilter (&filter);
    // No messages are pumped in between: text already in the showing editor is filtered before
    // setTextEditorFilter returns.
    EXPECT_EQ (window->getTextEditor (AlertWindowManager::editorName)->getText(), "STUDIO");

    manager->setTextEditorFilter (nullptr);
    window = waitForAlert (manager->showAlertWindow (requestOf ({ "SAVE", "CANCEL" }, "mix room")));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTextEditor (AlertWindowManager::editorName)->getText(), "MIX ROOM");
}

// By default a request replaced while still waiting is dropped without a callback. Code that must
// hear of it sets answerWhenReplaced, as a later test does.
TEST_F (AlertWindowManagerTest, ASecondRequestBeforeTheFirstShowsReplacesItWithoutAnsweringIt)
{
    Answer first, second;
    auto firstRequest = requestOf ({ "SAVE", "CANCEL" });
    firstRequest.callback = first.callback();
    auto secondRequest = requestOf ({ "OK" });
    secondRequest.callback = second.callback();

    // A long delay, so that a busy machine still makes the second request before the first shows.
    manager->setRequestDelay (1000);
    const auto firstNumber = manager->showAlertWindow (firstRequest);
    pumpMessagesFor (50);
    const auto secondNumber = manager->showAlertWindow (secondRequest);
    EXPECT_EQ (secondNumber, firstNumber + 1);

    // The first shows at 1000 ms, the second replaces it at 1050 ms and stays.
    ASSERT_NE (waitForAlert (secondNumber), nullptr);
    pumpMessagesFor (200);

    EXPECT_EQ (first.calls, 0);
    EXPECT_EQ (second.calls, 0);
    // The replaced request's number no longer refers to anything, so dismissing it reports false
    // and leaves the second alert up.
    EXPECT_FALSE (manager->dismissAlertWindow (firstNumber));
    EXPECT_TRUE (manager->getCurrentAlertWindow()->isCurrentlyModal (false));

    // Dismissing by number answers the request with its dismiss result, 0 here; once that is done
    // the same number is refused.
    EXPECT_TRUE (manager->dismissAlertWindow (secondNumber));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return second.calls > 0; }));
    EXPECT_EQ (second.result, 0);
    EXPECT_FALSE (manager->dismissAlertWindow (secondNumber));
}

TEST_F (AlertWindowManagerTest, ARequestEndsTheShowingAlertWithItsDismissResultAtOnce)
{
    Answer first, second;
    auto firstRequest = requestOf ({ "SAVE", "CANCEL" });
    TavraAlertWindow* showingWhenAnswered = nullptr;
    // Notes which window the manager calls current at the moment of the answer, then passes the
    // answer on. That shows the order of events, which the result alone could not.
    firstRequest.callback = [&, answer = first.callback()] (int r, juce::String t)
    {
        showingWhenAnswered = manager->getCurrentAlertWindow();
        answer (r, t);
    };
    auto* window = waitForAlert (manager->showAlertWindow (firstRequest));
    ASSERT_NE (window, nullptr);

    auto secondRequest = requestOf ({ "OK" });
    secondRequest.callback = second.callback();
    const auto secondNumber = manager->showAlertWindow (secondRequest);
    // Checked before any messages are pumped: the old alert is hidden within the call that makes
    // the new request, though its callback runs only later.
    EXPECT_FALSE (window->isVisible());

    // Answered before the second alert is built.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return first.calls > 0; }));
    EXPECT_EQ (first.result, 0);
    // Only the two addresses are compared; nothing is read through window, which may be gone by
    // now.
    EXPECT_EQ (showingWhenAnswered, window);
    EXPECT_NE (waitForAlert (secondNumber), nullptr);
    EXPECT_EQ (second.calls, 0);
}

TEST_F (AlertWindowManagerTest, ARequestThatWantsToHearOfItsReplacementIsAnsweredWithItsDismissResult)
{
    Answer first;
    auto firstRequest = requestOf ({ "ACCEPT", "DENY", "BLOCK" });
    firstRequest.callback = first.callback();
    // With three buttons the results are 1, 2 and 0, so 2 is the same answer as pressing DENY.
    firstRequest.dismissResult = 2;
    firstRequest.answerWhenReplaced = true;

    manager->setRequestDelay (1000);
    manager->showAlertWindow (firstRequest);
    // 50 ms is far short of the 1000 ms delay, so the first request is meant to be replaced while
    // it is still waiting.
    pumpMessagesFor (50);
    const auto secondNumber = manager->showAlertWindow (requestOf ({ "OK" }));

    ASSERT_NE (waitForAlert (secondNumber), nullptr);
    pumpMessagesFor (50);
    // Exactly one call: the extra pumping above gives a second answer time to turn up.
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (first.result, 2);
}

TEST_F (AlertWindowManagerTest, AReplacedResultTellsAReplacementApartFromEscape)
{
    auto requestWithReplacedResult = [this] (Answer& answer)
    {
        auto request = requestOf ({ "INSTALL", "CANCEL" });
        request.callback = answer.callback();
        // Cancelling and being replaced would otherwise both answer 0; -1 is a result no button
        // gives, so the caller can tell them apart.
        request.replacedResult = -1;
        return request;
    };

    Answer escaped, replaced;
    auto* window = waitForAlert (manager->showAlertWindow (requestWithReplacedResult (escaped)));
    ASSERT_NE (window, nullptr);
    window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return escaped.calls > 0; }));
    EXPECT_EQ (escaped.result, 0);

    // The first alert must be up before the next request is made, so this covers replacing a
    // showing alert and not a waiting one.
    ASSERT_NE (waitForAlert (manager->showAlertWindow (requestWithReplacedResult (replaced))), nullptr);
    ASSERT_NE (waitForAlert (manager->showAlertWindow (requestOf ({ "OK" }))), nullptr);
    // Answer's result starts out as -1, the very value expected, so only the call count proves
    // that the callback has run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return replaced.calls > 0; }));
    EXPECT_EQ (replaced.result, -1);
}

TEST_F (AlertWindowManagerTest, AnAlertLetsGoOfACustomComponentItsOwnerDeletes)
{
    auto custom = std::make_unique<juce::Label> ("custom", "owned elsewhere");
    custom->setSize (200, 40);

    auto request = requestOf ({ "OK", "CANCEL" });
    request.customComponent = custom.get();
    auto* window = waitForAlert (manager->showAlertWindow (request));
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (window->getNumCustomComponents(), 1);

    // Deleted while still inside the showing window. A JUCE component takes itself out of its
    // parent when destroyed, and the window's own count of custom components must follow.
    custom.reset();

    EXPECT_EQ (window->getNumCustomComponents(), 0);
    const auto picture = window->createComponentSnapshot (window->getLocalBounds()); // paints without it
    EXPECT_FALSE (picture.isNull());
}

TEST_F (AlertWindowManagerTest, AnAlertUpWhileTheSchemeSwitchesKeepsItsLayoutAndItsEditorTakesTheNewColours)
{
    auto request = requestOf ({ "SAVE", "CANCEL" }, "NEW PROFILE");
    auto window = AlertWindowManager::createAlertWindow (request, 0);
    auto* editor = window->getTextEditor (AlertWindowManager::editorName);
    ASSERT_NE (editor, nullptr);

    // The window's bounds and then each child's, in child order, so a child that is moved, added
    // or removed makes the two lists differ.
    std::vector<juce::Rectangle<int>> before { window->getBounds() };

    for (auto* child : window->getChildren())
        before.push_back (child->getBounds());

    TeskLightLookAndFeel light;
    juce::LookAndFeel::setDefaultLookAndFeel (&light);
    window->sendLookAndFeelChange();

    std::vector<juce::Rectangle<int>> after { window->getBounds() };

    for (auto* child : window->getChildren())
        after.push_back (child->getBounds());

    EXPECT_EQ (after, before) << "the alert was laid out anew";

    // The text already typed is drawn in the light scheme's colour, not the dark one's.
    juce::Image picture (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (picture);
    editor->paintEntireComponent (g, true);
    const auto textColour = light.findColour (juce::TextEditor::textColourId);
    const auto background = light.findColour (juce::TextEditor::backgroundColourId);
    int nearText = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto p = picture.getPixelAt (x, y);
            // Counts pixels within 0.1 of the text colour's brightness and more than 0.3 away from
            // the background's, so plain background is left out even if the two colours were
            // close.
            nearText += std::abs (p.getBrightness() - textColour.getBrightness()) < 0.1f
                     && std::abs (p.getBrightness() - background.getBrightness()) > 0.3f ? 1 : 0;
        }

    EXPECT_GT (nearText, 20) << "no pixel of the light scheme's text colour";
    // light is destroyed at the end of this test, before the window and the fixture, so the
    // default must point back to lf first.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
}

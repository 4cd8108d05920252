// The panel's questions, answered by pressing their buttons as a user would.

#include "tests/control_app/panels/profiles/ProfilesTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::profiles;

namespace
{
    // Starts with slot 0 current and unsaved changes pending, so activating another tile raises
    // the switch prompt instead of recalling at once. A test that wants no such question sets
    // unsavedChanges to 0 first.
    struct ProfilesPanelPrompts : ::testing::Test
    {
        ProfilesPanelPrompts()
        {
            // Requested alerts come up without a delay, so the tests spend no time waiting for
            // them.
            bound.panel.getAlerts().setRequestDelay (0);
            setValue (profilesOf (bound.device), "unsavedChanges", 1);
        }

        ~ProfilesPanelPrompts() override
        {
            // A test may end with a prompt still open, as the ctrl-right-click one does. The false
            // argument makes a window count as modal even when another modal component lies above
            // it.
            if (auto* window = alerts().getCurrentAlertWindow(); window != nullptr && window->isCurrentlyModal (false))
                window->exitModalState (0);

            // JUCE delivers the end of a modal state through a posted message. Pumping here runs
            // it while the panel is alive, because the members are destroyed only after this body.
            pumpPostedMessages();
        }

        shared::ui::AlertWindowManager& alerts()    { return bound.panel.getAlerts(); }
        juce::ValueTree profiles()                  { return profilesOf (bound.device); }

        /** The first slot current again, as it is when each test starts. */
        void highlightFirstSlot()                   { setValue (profiles(), "CurProfile", 0); }

        BoundPanel bound;
        // The prompt names the current profile, so this title matches only while the slot called
        // STUDIO A is current.
        const juce::String switchTitle = "'STUDIO A' currently has some unsaved changes";
    };
}

TEST_F (ProfilesPanelPrompts, SaveInTheSwitchPromptSavesThenRecalls)
{
    // With unsaved changes the click only raises the question; CurProfile stays at 0 until it is
    // answered.
    bound.tile (1).activate ({});
    EXPECT_EQ ((int) bound.current(), 0);

    answer (alerts(), switchTitle, "SAVE");

    // Command 4 is the save. The recall is a write to CurProfile and not a command, which is why a
    // single id is expected although two things happen.
    EXPECT_EQ (bound.commands.ids(), (std::vector<int> { 4 }));
    EXPECT_EQ ((int) bound.current(), 1);
    // Saving from the prompt starts the same animation as the tile's own save button. It runs on
    // tile 0, the profile that was saved, and not on tile 1, which was recalled.
    EXPECT_TRUE (bound.tile (0).getSaveButton().isTimerRunning());
}

TEST_F (ProfilesPanelPrompts, DontSaveRecallsAndCancelLeavesEverything)
{
    bound.tile (1).activate ({});
    // CANCEL drops the requested recall altogether, so the tile has to be activated again to get
    // the second question.
    answer (alerts(), switchTitle, "CANCEL");
    EXPECT_EQ ((int) bound.current(), 0);

    bound.tile (1).activate ({});
    answer (alerts(), switchTitle, "DON'T SAVE");
    EXPECT_EQ ((int) bound.current(), 1);
    // The list covers both rounds: neither CANCEL nor DON'T SAVE may send a save.
    EXPECT_TRUE (bound.commands.sent.empty());
}

TEST_F (ProfilesPanelPrompts, SaveAsRecallsOnlyOnceTheDeviceReportsTheNewProfileStored)
{
    // Starts from a value other than 0, so that the 0 expected further down can only come from the
    // panel's own reset.
    setValue (profiles(), "profileMgrDone", 2);
    int recalls = 0;
    // A recall shows as a change of CurProfile, so counting those changes tells both when it
    // happens and whether it happens twice.
    shared::PropertyListener counter (parameterOf (profiles(), "CurProfile"), "value", [&] (const juce::var&) { ++recalls; });

    bound.tile (2).activate ({});
    answer (alerts(), switchTitle, "SAVE TO A NEW PROFILE");
    answer (alerts(), "SAVE NEW PROFILE", "SAVE PROFILE", juce::String ("late mix"));

    // Command 5 stores the current settings under a new name. It goes out as soon as the name is
    // confirmed, while the recall of slot 2 is held back.
    ASSERT_EQ (bound.commands.ids(), (std::vector<int> { 5 }));
    EXPECT_EQ (bound.commands.sent[0].second.toString(), "LATE MIX");
    EXPECT_EQ ((int) valueOf (profiles(), "profileMgrDone"), 0);
    EXPECT_EQ (bound.panel.getPendingName(), "LATE MIX");
    // Gives an early recall time to show up; checked at once, a count of 0 would say little about
    // one that was merely posted.
    pumpMessagesFor (50);
    EXPECT_EQ (recalls, 0);

    // The change to 1 is the report that the profile is stored. It releases the held recall inside
    // this write, so no messages need pumping before the checks.
    setValue (profiles(), "profileMgrDone", 1);
    EXPECT_EQ (recalls, 1);
    EXPECT_EQ ((int) bound.current(), 2);

    // The held recall is used up by the first report, so a later change of the same value must
    // leave the count at 1.
    setValue (profiles(), "profileMgrDone", 2);
    EXPECT_EQ (recalls, 1);
}

TEST_F (ProfilesPanelPrompts, AFullListDisablesSaveToANewProfileInTheSwitchAndQuitPrompts)
{
    fillEverySlot (bound.device);
    setValue (profiles(), "unsavedChanges", 1);

    bound.tile (1).activate ({});
    // The question itself still comes up on a full list; only the choice that needs a free slot is
    // disabled.
    EXPECT_FALSE (isButtonEnabled (alerts(), switchTitle, "SAVE TO A NEW PROFILE"));
    answer (alerts(), switchTitle, "CANCEL");

    bound.panel.showQuitPrompt();
    EXPECT_FALSE (isButtonEnabled (alerts(), "PROFILE SETTINGS", "SAVE TO A NEW PROFILE"));
    answer (alerts(), "PROFILE SETTINGS", "CANCEL");
    EXPECT_EQ (bound.quits, 0);
}

TEST_F (ProfilesPanelPrompts, ANewProfileTakesTheTypedNameUpperCaseOrTheDefaultForAnEmptyOne)
{
    struct Case { const char* typed; const char* sent; };
    const Case cases[] { { "booth", "BOOTH" }, { "", "NEW PROFILE" } };

    // With unsaved changes a second question would follow the naming prompt, and the create
    // command would wait for its answer.
    setValue (profiles(), "unsavedChanges", 0);

    for (const auto& c : cases)
    {
        // Each round expects exactly one command, so the one from the round before has to go.
        bound.commands.sent.clear();
        bound.panel.getAddButton().triggerClick();
        answer (alerts(), "CREATE NEW PROFILE", "CREATE PROFILE", juce::String (c.typed));

        // Command 2 creates a profile. The ASSERT also keeps the next line from reading the first
        // element of an empty list.
        ASSERT_EQ (bound.commands.ids(), (std::vector<int> { 2 })) << c.typed;
        EXPECT_EQ (bound.commands.sent[0].second.toString(), c.sent);
    }

    // The device creates it in a free slot: the slot is named as asked.
    setValue (slotOf (bound.device, 5), "name", "NEW PROFILE 2");
    // The last round left NEW PROFILE pending. Slot 5 had no name until the device called it NEW
    // PROFILE 2, so the panel takes it for the slot just created and writes the pending name over
    // it.
    EXPECT_EQ (valueOf (slotOf (bound.device, 5), "name").toString(), "NEW PROFILE");
    // The pending name serves one slot only; kept any longer, it would rename the next slot to
    // receive a name.
    EXPECT_TRUE (bound.panel.getPendingName().isEmpty());
}

TEST_F (ProfilesPanelPrompts, TheNamingPromptSaysWhetherTheNewProfileStartsFromTheDefaultsOrKeepsTheCurrentSettings)
{
    // Add Profile makes the device create a profile of its defaults (2); the save-as choices store the
    // current settings (5): each prompt's words say which.
    setValue (profiles(), "profileMgrDone", 2);
    // In each row, open performs the steps that lead up to the naming prompt, working on the
    // fixture passed to it. The first row turns unsavedChanges off so that Add Profile sends its
    // command without a second question.
    const struct { const char* flow; std::function<void (ProfilesPanelPrompts&)> open; const char* title; const char* button;
                   const char* saying; int command; } flows[] {
        { "Add Profile", [] (ProfilesPanelPrompts& t) { setValue (t.profiles(), "unsavedChanges", 0); t.bound.panel.getAddButton().triggerClick(); },
          "CREATE NEW PROFILE", "CREATE PROFILE", "default settings", 2 },
        { "the switch prompt", [] (ProfilesPanelPrompts& t) { t.bound.tile (2).activate ({}); answer (t.alerts(), t.switchTitle, "SAVE TO A NEW PROFILE"); },
          "SAVE NEW PROFILE", "SAVE PROFILE", "current settings", 5 },
        { "the quit prompt", [] (ProfilesPanelPrompts& t) { t.bound.panel.showQuitPrompt(); answer (t.alerts(), "PROFILE SETTINGS", "SAVE TO A NEW PROFILE"); },
          "SAVE NEW PROFILE", "SAVE PROFILE", "current settings", 5 },
    };

    for (const auto& flow : flows)
    {
        // The first row leaves unsavedChanges at 0, while the switch prompt needs it at 1 with
        // STUDIO A current, so both are restored before every row.
        setValue (profiles(), "unsavedChanges", 1);
        highlightFirstSlot();
        bound.commands.sent.clear();
        flow.open (*this);

        // The message has to be read while the prompt is still up, before answer presses its
        // button.
        auto* prompt = waitForAlert (alerts(), flow.title);
        ASSERT_NE (prompt, nullptr) << flow.flow;
        EXPECT_TRUE (prompt->getMessage().contains (flow.saying)) << flow.flow << ": " << prompt->getMessage();
        answer (alerts(), flow.title, flow.button, juce::String ("booth"));

        ASSERT_EQ (bound.commands.ids(), (std::vector<int> { flow.command })) << flow.flow;
        EXPECT_EQ (bound.commands.sent[0].second.toString(), "BOOTH") << flow.flow;
    }
}

TEST_F (ProfilesPanelPrompts, ANewProfileWithUnsavedChangesAsksAgainAndSavesFirst)
{
    bound.panel.promptNewProfile();
    answer (alerts(), "CREATE NEW PROFILE", "CREATE PROFILE", juce::String ("booth"));
    answer (alerts(), switchTitle, "SAVE");

    // The save has to come before the create: once the device has made the new profile it becomes
    // the current one, and a later save would no longer concern STUDIO A.
    ASSERT_EQ (bound.commands.ids(), (std::vector<int> { 4, 2 }));
    EXPECT_EQ (bound.commands.sent[1].second.toString(), "BOOTH");
}

TEST_F (ProfilesPanelPrompts, CancellingTheSecondQuestionOfANewProfileForgetsItsNameSoNoOtherSlotIsRenamed)
{
    bound.panel.promptNewProfile();
    answer (alerts(), "CREATE NEW PROFILE", "CREATE PROFILE", juce::String ("booth"));
    answer (alerts(), switchTitle, "CANCEL");

    // The create was held back behind the second question, so cancelling there sends neither the
    // save nor the create.
    EXPECT_TRUE (bound.commands.sent.empty());
    EXPECT_TRUE (bound.panel.getPendingName().isEmpty());

    // A duplicate made later (by this client or another) keeps the name the device gave it.
    setValue (slotOf (bound.device, 5), "name", "MIX ROOM COPY");
    // Had BOOTH still been pending, the panel would have taken slot 5 for its new profile and
    // written BOOTH over this name.
    EXPECT_EQ (valueOf (slotOf (bound.device, 5), "name").toString(), "MIX ROOM COPY");
}

TEST_F (ProfilesPanelPrompts, ACtrlRightClickOpensOneMenuAndRecallsNothing)
{
    auto& tile = bound.tile (1);
    // Carries both the right button and ctrl, since on macOS JUCE treats either one as a request
    // for a popup menu. The press and release positions are equal and the drag flag is false, so
    // it counts as a plain click.
    const auto event = [&tile]
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                 juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier),
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tile, &tile, now, { 5.0f, 5.0f }, now, 1, false);
    };

    auto& modal = *juce::ModalComponentManager::getInstance();
    // Other modal components may already be up, so the test measures the difference and not the
    // total.
    const auto before = modal.getNumModalComponents();

    tile.mouseDown (event());
    tile.mouseUp (event());

    // The press and the release both carry the popup modifiers. If each opened a menu, the
    // difference would be 2.
    EXPECT_EQ (modal.getNumModalComponents() - before, 1);
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissal of the menu finish, so that a recall caused by it would show in the next
    // check.
    pumpPostedMessages();
    EXPECT_EQ ((int) bound.current(), 0);

    // The next click is a click again.
    tile.activate ({});
    // The menu must not swallow the click after it, and the unsaved changes turn that click into
    // the switch prompt. The prompt is left open for the fixture's destructor to close.
    EXPECT_TRUE (waitForAlert (alerts(), switchTitle) != nullptr);
}

TEST_F (ProfilesPanelPrompts, QuittingWithUnsavedChangesAsksAndSavesBeforeTheQuit)
{
    bound.panel.showQuitPrompt();
    answer (alerts(), "PROFILE SETTINGS", "CANCEL");
    EXPECT_EQ (bound.quits, 0);
    EXPECT_TRUE (bound.commands.sent.empty());

    bound.panel.showQuitPrompt();
    answer (alerts(), "PROFILE SETTINGS", "SAVE CHANGES");
    EXPECT_EQ (bound.commands.ids(), (std::vector<int> { 4 }));
    // The fixture's quitApplication only counts, so the test program keeps running and the next
    // request can be checked against this 1.
    EXPECT_EQ (bound.quits, 1);

    setValue (profiles(), "unsavedChanges", 0);
    bound.panel.showQuitPrompt();
    // With nothing unsaved there is no question to answer: the call itself raises the count from 1
    // to 2.
    EXPECT_EQ (bound.quits, 2);
}

TEST_F (ProfilesPanelPrompts, ATileThatIsNotValidWarnsBeforeItIsRecalled)
{
    // Leaves the validity warning as the only question between the click and the recall.
    setValue (profiles(), "unsavedChanges", 0);
    setValue (slotOf (bound.device, 1), "profileValid", 0);

    bound.tile (1).activate ({});
    answer (alerts(), "Warning", "CANCEL");
    EXPECT_EQ ((int) bound.current(), 0);

    bound.tile (1).activate ({});
    answer (alerts(), "Warning", "CONTINUE");
    // CONTINUE recalls the slot although it is still not valid; the warning informs but does not
    // forbid.
    EXPECT_EQ ((int) bound.current(), 1);
}

TEST_F (ProfilesPanelPrompts, DeletingATileAlwaysAsksFirstEvenWithoutTheWindowManagersAlerts)
{
    bound.tile (1).performMenuItem (ProfileComponent::deleteItem);
    // Gives a command that did not wait for the answer time to arrive before the list is checked.
    pumpMessagesFor (20);
    EXPECT_TRUE (bound.commands.sent.empty());

    auto* window = waitForAlert (alerts(), "CONFIRM");
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->getMessage().contains ("'MIX ROOM'"));
    answer (alerts(), "CONFIRM", "CONFIRM");

    ASSERT_EQ (bound.commands.ids(), (std::vector<int> { 6 }));
    // Command 6 carries the slot's index, here 1, and not a position in the list.
    EXPECT_EQ ((int) bound.commands.sent[0].second, 1);
}

TEST_F (ProfilesPanelPrompts, ExportingAnotherProfileAsksAboutTheUnsavedChangesFirst)
{
    std::vector<int> exported;
    // Records the slot in place of a real export, so the test sees when the panel lets an export
    // through.
    bound.panel.onExportProfile = [&] (int slot, const juce::String&) { exported.push_back (slot); };

    bound.tile (2).performMenuItem (ProfileComponent::exportItem);
    answer (alerts(), switchTitle, "CANCEL");
    // CANCEL has to drop the export along with the question.
    EXPECT_TRUE (exported.empty());

    bound.tile (2).performMenuItem (ProfileComponent::exportItem);
    answer (alerts(), switchTitle, "SAVE");
    // Only slot 2's second request got through, after the save of the current profile had been
    // chosen.
    EXPECT_EQ (exported, (std::vector<int> { 2 }));
    EXPECT_EQ (bound.commands.ids(), (std::vector<int> { 4 }));

    // The current profile leaves nothing behind: no question.
    bound.tile (0).performMenuItem (ProfileComponent::exportItem);
    EXPECT_EQ (exported, (std::vector<int> { 2, 0 }));
}

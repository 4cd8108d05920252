// The profile-file import, its questions answered by pressing their buttons.

#include "control_app/shell/ProfileImportDialogueManager.h"
#include "tests/control_app/shell/ProfileDialogueTestSupport.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavra::test;
using namespace tavra::test::profiledialogues;

namespace
{
    // Everything an import test needs, kept apart from the test class so that a test can also
    // create several of them, one for each case it runs. The file is written by the base's helper
    // from the fixture device, and ended counts how often the manager reports that an import is
    // over.
    struct ImportFixture : DialogueFixture
    {
        void start (const juce::File& file)
        {
            imports.importProfile (host, device.device, device.service, file.getFullPathName());
        }

        ProfileImportDialogueManager imports;
        const juce::File file = writeProfileFile ("My.Profile.tpf");
        const juce::String path = file.getFullPathName();
        int ended = 0;

        ImportFixture()     { imports.onImportEnded = [this] { ++ended; }; }
    };

    struct ProfileImport : ::testing::Test, ImportFixture {};

    std::vector<juce::var> argumentsOf (const SentCommand& command)
    {
        return std::vector<juce::var> (command.arguments.begin(), command.arguments.end());
    }
}

// Only the last dot of the file name counts: My.Profile.tpf keeps its first dot, and the dot in
// the folder a.b is not taken for the start of an extension. Both kinds of slash separate folders,
// whatever system runs the test.
TEST (ProfileImportDialogueManager, SuggestsTheFileNameWithoutFolderAndWithoutWhatFollowsItsLastDot)
{
    struct Case { const char* path; const char* name; };
    const Case cases[] {
        { "/home/a/My.Profile.tpf", "My.Profile" },
        { "C:\\Users\\a\\Room.tpf", "Room" },
        { "/home/a.b/noextension", "noextension" },
        { "plain.tpf", "plain" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProfileImportDialogueManager::suggestName (c.path), c.name) << c.path;
}

TEST_F (ProfileImport, CreatingANewProfileSendsTheUpperCaseNameThePathAndMinusOne)
{
    start (file);

    auto* naming = waitForAlert (alerts, "NAME PROFILE");
    ASSERT_NE (naming, nullptr);
    // The name comes from the file, My.Profile.tpf, without its extension and in upper case.
    EXPECT_EQ (naming->getTextEditor ("txtEditor")->getText(), "MY.PROFILE");
    answer (alerts, "NAME PROFILE", "CREATE NEW PROFILE");

    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].id, 9);
    // Command 9 carries the name, the path of the file and the slot, where -1 stands for a new
    // profile.
    EXPECT_EQ (argumentsOf (sent[0]), (std::vector<juce::var> { juce::var ("MY.PROFILE"), path, -1 }));
}

TEST_F (ProfileImport, AnEmptyNameImportsAsNewProfileNotAsAnUnnamedSlot)
{
    start (file);
    // The last argument replaces the suggested text with an empty one before the button is
    // pressed.
    answer (alerts, "NAME PROFILE", "CREATE NEW PROFILE", juce::String());

    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (argumentsOf (sent[0]), (std::vector<juce::var> { juce::var ("NEW PROFILE"), path, -1 }));
}

TEST_F (ProfileImport, OverwritingConfirmsWithTheNameThatWillBeWrittenAndSendsTheSelectedSlot)
{
    start (file);
    answer (alerts, "NAME PROFILE", "OVERWRITE EXISTING PROFILE");

    ASSERT_NE (waitForAlert (alerts, "OVERWRITE PROFILE?"), nullptr);
    auto* dialogue = imports.getOverwriteDialogue();
    ASSERT_NE (dialogue, nullptr);
    EXPECT_EQ (dialogue->getNameEditor().getText(), "MY.PROFILE");
    // The row decides which slot is overwritten, here slot 1 with MIX ROOM, and the editor decides
    // the name it gets. The confirmation must show both, and the command must carry the edited
    // name, not the one suggested at first.
    dialogue->getList().selectRow (1);
    dialogue->getNameEditor().setText ("B SIDE", true);
    answer (alerts, "OVERWRITE PROFILE?", "OK");

    auto* confirm = waitForAlert (alerts, "CONFIRM");
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getMessage(), " Once completed this operation cannot be undone. Are you sure you want to overwrite 'MIX ROOM' with 'B SIDE'?");
    answer (alerts, "CONFIRM", "CONFIRM");

    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (argumentsOf (sent[0]), (std::vector<juce::var> { juce::var ("B SIDE"), path, 1 }));
}

TEST_F (ProfileImport, BackReopensTheChoiceWithTheNameGivenFirst)
{
    start (file);
    answer (alerts, "NAME PROFILE", "OVERWRITE EXISTING PROFILE");
    ASSERT_NE (waitForAlert (alerts, "OVERWRITE PROFILE?"), nullptr);
    imports.getOverwriteDialogue()->getList().selectRow (0);
    imports.getOverwriteDialogue()->getNameEditor().setText ("CHANGED", true);
    answer (alerts, "OVERWRITE PROFILE?", "OK");
    answer (alerts, "CONFIRM", "BACK");

    ASSERT_NE (waitForAlert (alerts, "OVERWRITE PROFILE?"), nullptr);
    // BACK starts the choice over: the name is the one from the naming step, not CHANGED, and no
    // row is selected, so a slot has to be picked again on purpose.
    EXPECT_EQ (imports.getOverwriteDialogue()->getNameEditor().getText(), "MY.PROFILE");
    EXPECT_FALSE (imports.getOverwriteDialogue()->hasSelection());
    EXPECT_TRUE (sent.empty());
}

TEST_F (ProfileImport, SavingUnsavedChangesFirstSendsTheImportOnlyOnceTheDeviceHasSaved)
{
    setValue (profiles(), "unsavedChanges", 1);
    // Starts from a value other than 1, so that the 1 written further down is a change and is
    // noticed.
    setValue (profiles(), "profileMgrDone", 2);
    start (file);
    answer (alerts, "NAME PROFILE", "CREATE NEW PROFILE");
    answer (alerts, "UNSAVED CHANGES", "SAVE");

    // Only the save, command 4, has gone out. The import is held back, because sending it now
    // would let it overtake the save.
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].id, 4);
    EXPECT_EQ (argumentsOf (sent[0]), (std::vector<juce::var> { 0 }));
    EXPECT_TRUE (imports.isWaitingForSave());

    // The device reports the save as done; the import that was waiting follows at once, with the
    // name chosen before the question.
    setValue (profiles(), "profileMgrDone", 1);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[1].id, 9);
    EXPECT_EQ (argumentsOf (sent[1]), (std::vector<juce::var> { juce::var ("MY.PROFILE"), path, -1 }));
}

TEST_F (ProfileImport, DiscardingUnsavedChangesImportsAtOnceAndCancelSendsNothing)
{
    setValue (profiles(), "unsavedChanges", 1);
    start (file);
    answer (alerts, "NAME PROFILE", "CREATE NEW PROFILE");
    answer (alerts, "UNSAVED CHANGES", "CANCEL");
    // Cancelling sends neither a save nor an import and leaves unsavedChanges set, so the second
    // attempt is asked the same question again.
    EXPECT_TRUE (sent.empty());

    start (file);
    answer (alerts, "NAME PROFILE", "CREATE NEW PROFILE");
    answer (alerts, "UNSAVED CHANGES", "DISCARD");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].id, 9);
}

TEST_F (ProfileImport, AFileThatCannotBeImportedIsInvalidProfileDataNamingTheFileAndWhy)
{
    const auto garbage = folder.getChildFile ("garbage.tpf");
    ASSERT_TRUE (garbage.replaceWithText ("not a profile"));

    juce::ValueTree noDevice ("Devices");
    // A readable profile file whose root has no Device below it. It passes as a profile but has
    // nothing to import, which must give a different reason from the garbage file.
    const auto empty = folder.getChildFile ("empty.tpf");
    ASSERT_TRUE (shared::writeProfileFile (noDevice, true, empty));

    const SpecialFiles special (folder.getFolder(), ".tpf");
    ASSERT_TRUE (special.made);
    FifoRelease release (special.fifo);

    // Each file fails for its own reason, and the message must name the file as well as the
    // reason. The last two share a reason because neither a fifo nor a device is a regular file.
    struct Case { juce::File file; const char* reason; };
    const Case cases[] {
        { garbage,                             "it is not a TAVRA profile" },
        { empty,                               "it holds no device settings" },
        { folder.getChildFile ("missing.tpf"), "there is no such file" },
        { special.subfolder,                   "it is a folder" },
        { special.fifo,                        "it is not a regular file" },
        { special.device,                      "it is not a regular file" },
    };

    for (const auto& c : cases)
    {
        start (c.file);
        auto* error = waitForAlert (alerts, "INVALID PROFILE DATA");
        ASSERT_NE (error, nullptr) << c.file.getFullPathName();
        EXPECT_TRUE (error->getMessage().startsWith ("The profile data is invalid. Please select a valid profile.\n\n"
                                                     + c.file.getFullPathName() + ": " + c.reason))
            << "the alert's own words first, the reason after them: " << error->getMessage();
        answer (alerts, "INVALID PROFILE DATA", "OKAY");
    }

    // None of the refused files may have led to a command.
    EXPECT_TRUE (sent.empty());
}

TEST_F (ProfileImport, AFullListDisablesCreatingAndADeviceWithoutNamedProfilesDisablesOverwriting)
{
    // The two buttons depend on different things: a full list, read from the main window's state,
    // rules out a new profile, while overwriting needs at least one profile with a name. CANCEL
    // must work even when both are off.
    windowState.setProperty ("profListFull", true, nullptr);

    // Each profile here is a handle on the device's own data, so the names are emptied in the tree
    // the dialogue reads. Children of other types are left alone.
    for (auto profile : profiles())
        if (profile.hasType ("Profile"))
            setValue (profile, "name", juce::String());

    start (file);
    auto* naming = waitForAlert (alerts, "NAME PROFILE");
    ASSERT_NE (naming, nullptr);
    EXPECT_FALSE (findButton (*naming, "CREATE NEW PROFILE")->isEnabled());
    EXPECT_FALSE (findButton (*naming, "OVERWRITE EXISTING PROFILE")->isEnabled());
    EXPECT_TRUE (findButton (*naming, "CANCEL")->isEnabled());
}

TEST_F (ProfileImport, AnEmptyPathAsksForTheFileAndImportsTheOneChosen)
{
    ProfileImportDialogueManager::FileChosen chosen;
    // Keeps the callback instead of answering at once, as a real chooser would that stays open
    // after importProfile has returned.
    imports.chooseFile = [&] (juce::Component*, ProfileImportDialogueManager::FileChosen onChosen) { chosen = std::move (onChosen); };

    imports.importProfile (host, device.device, device.service, {});
    ASSERT_NE (chosen, nullptr);
    chosen (file);

    answer (alerts, "NAME PROFILE", "CREATE NEW PROFILE");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].arguments[1].toString(), path);
}

TEST_F (ProfileImport, AFifoADeviceOrAFolderNamedLikeAProfileIsRefusedWithoutHoldingUpTheWindow)
{
    const SpecialFiles special (folder.getFolder(), ".tpf");
    ASSERT_TRUE (special.made);
    FifoRelease release (special.fifo);

    for (const auto& file : special.all())
    {
        // Measures only the call that starts the import, not the wait for the alert. Opening a
        // fifo for reading can block until somebody writes to it, and that must not happen on the
        // message thread. The counter is unsigned, so the difference is right even if it wraps in
        // between.
        const auto before = juce::Time::getMillisecondCounter();
        start (file);
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, (juce::uint32) waitLimitMs) << file.getFullPathName();

        answer (alerts, "INVALID PROFILE DATA", "OKAY");
    }

    EXPECT_TRUE (sent.empty());
    // One end for each of the three refused files: a refusal finishes an import just as a cancel
    // does.
    EXPECT_EQ (ended, 3);
}

TEST_F (ProfileImport, TheChoosersFileGoesThroughTheSameCheck)
{
    const auto fifo = folder.getChildFile ("chosen.tpf");
    // Made by hand so that it has the name of an ordinary profile; only its file type gives it
    // away.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    FifoRelease release (fifo);

    // The chooser answers before importProfile returns, and its file must meet the same refusal as
    // a path given directly.
    imports.chooseFile = [&] (juce::Component*, ProfileImportDialogueManager::FileChosen onChosen) { onChosen (fifo); };
    imports.importProfile (host, device.device, device.service, {});

    answer (alerts, "INVALID PROFILE DATA", "OKAY");
    EXPECT_TRUE (sent.empty());
}

TEST_F (ProfileImport, TheFileIsReadOffTheMessageThreadAndALaterImportDropsTheEarlierOnesAnswer)
{
    const auto garbage = folder.getChildFile ("garbage.tpf");
    ASSERT_TRUE (garbage.replaceWithText ("not a profile"));

    start (garbage);
    EXPECT_TRUE (imports.isCheckingFile());
    // Starts while the first file is still being checked and no messages have run in between. The
    // answer to the first check belongs to an import that has been replaced and has to be dropped
    // when it arrives.
    start (file);

    // Only the later import asks anything: the first alert of this manager is its NAME PROFILE.
    auto* naming = waitForAlert (alerts, "NAME PROFILE");
    ASSERT_NE (naming, nullptr);
    // Number 0 means that no alert came before this one, so the garbage file never raised its
    // error.
    EXPECT_EQ (naming->getAlertNumber(), 0);
    EXPECT_FALSE (imports.isCheckingFile());
}

TEST_F (ProfileImport, EveryWayAnImportGoesReportsItsEndOnce)
{
    // The steps take the fixture as an argument because each case gets a fresh one. An ASSERT
    // inside them leaves only that case's function, and the count below is still checked.
    struct Case { const char* what; std::function<void (ImportFixture&)> run; };
    const Case cases[] {
        { "cancelled naming", [] (ImportFixture& t) { t.start (t.file); answer (t.alerts, "NAME PROFILE", "CANCEL"); } },
        { "created", [] (ImportFixture& t) { t.start (t.file); answer (t.alerts, "NAME PROFILE", "CREATE NEW PROFILE"); } },
        { "cancelled save question", [] (ImportFixture& t)
          {
              setValue (t.profiles(), "unsavedChanges", 1);
              t.start (t.file);
              answer (t.alerts, "NAME PROFILE", "CREATE NEW PROFILE");
              answer (t.alerts, "UNSAVED CHANGES", "CANCEL");
          } },
        { "overwrite cancelled", [] (ImportFixture& t)
          {
              t.start (t.file);
              answer (t.alerts, "NAME PROFILE", "OVERWRITE EXISTING PROFILE");
              answer (t.alerts, "OVERWRITE PROFILE?", "CANCEL");
          } },
        { "overwrite confirmed after BACK", [] (ImportFixture& t)
          {
              t.start (t.file);
              answer (t.alerts, "NAME PROFILE", "OVERWRITE EXISTING PROFILE");
              ASSERT_NE (waitForAlert (t.alerts, "OVERWRITE PROFILE?"), nullptr);
              t.imports.getOverwriteDialogue()->getList().selectRow (0);
              answer (t.alerts, "OVERWRITE PROFILE?", "OK");
              answer (t.alerts, "CONFIRM", "BACK");
              ASSERT_NE (waitForAlert (t.alerts, "OVERWRITE PROFILE?"), nullptr);
              // BACK has cleared the selection, so the row has to be selected again before OK can
              // lead to the confirmation. Going round twice must still count as one import.
              t.imports.getOverwriteDialogue()->getList().selectRow (0);
              answer (t.alerts, "OVERWRITE PROFILE?", "OK");
              answer (t.alerts, "CONFIRM", "CONFIRM");
          } },
        { "question pushed away by another alert", [] (ImportFixture& t)
          {
              t.start (t.file);
              ASSERT_NE (waitForAlert (t.alerts, "NAME PROFILE"), nullptr);
              // The other alert takes the place of the naming question, which then never gets an
              // answer from the user. The import has to end all the same.
              t.alerts.showAlertWindow ("Device Server Outdated", {}, { { "OKAY", true } }, juce::MessageBoxIconType::WarningIcon, nullptr, nullptr);
              ASSERT_NE (waitForAlert (t.alerts, "Device Server Outdated"), nullptr);
          } },
        { "chooser cancelled", [] (ImportFixture& t)
          {
              // An empty file is how the chooser reports that it was cancelled.
              t.imports.chooseFile = [] (juce::Component*, ProfileImportDialogueManager::FileChosen onChosen) { onChosen ({}); };
              t.imports.importProfile (t.host, t.device.device, t.device.service, {});
          } },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case, so the count starts at 0 and no alert, unsaved change or
        // command is carried over from the case before.
        ImportFixture t;
        c.run (t);
        // Lets callbacks that were only posted run before the count is read; an end reported late,
        // or a second time, would otherwise be missed.
        pumpPostedMessages();
        EXPECT_EQ (t.ended, 1) << c.what;
    }
}

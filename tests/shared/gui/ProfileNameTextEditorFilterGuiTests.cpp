/*
 * Types into a text editor through the profile name filter and checks what text is left. The
 * fixture registers a value model with a maximum length and a set of valid characters, and builds
 * a tree whose profiles refer to it by its id. The filter gets that tree and the service, from
 * which it finds the model that sets its rules.
 */
#include "shared/gui/ProfileNameTextEditorFilter.h"
#include "tests/support/models/ValueModelTrees.h"

#include <gtest/gtest.h>

using namespace shared;

namespace
{
    /** "Profiles" with two slots whose "name" params use a text model of at most 31 characters. */
    struct ProfileNameFilterTest : ::testing::Test
    {
        ProfileNameFilterTest()
        {
            constexpr int maxLength = 31;
            // The valid characters hold capitals only and no hyphen, so "mix-1 b" has to be
            // upper-cased before it is checked: "MIX1 B" is left, not just "1 ".
            const auto model = service->addValueModel (tavra::test::makeRangeVm (
                { { "min", 0 }, { "max", maxLength }, { "validChars", "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789" } }));

            // A child of another type comes first, so the first child of the tree is not a
            // profile.
            profiles.appendChild (juce::ValueTree ("Other"), nullptr);

            for (int slot = 0; slot < 2; ++slot)
            {
                juce::ValueTree name ("param");
                name.setProperty ("name", "name", nullptr);
                // The link to the model: the param's key is the id that the service gave it, the
                // same for both slots.
                name.setProperty ("key", model->vmId, nullptr);
                juce::ValueTree profile ("Profile");
                profile.appendChild (name, nullptr);
                profiles.appendChild (profile, nullptr);
            }
        }

        std::shared_ptr<ValueModelService> service = std::make_shared<ValueModelService>();
        juce::ValueTree profiles { "Profiles" };
        juce::TextEditor editor;
    };
}

TEST_F (ProfileNameFilterTest, UpperCasesAndKeepsOnlyValidCharacters)
{
    // The `true` hands the filter over to the editor, which deletes it.
    editor.setInputFilter (new ui::ProfileNameTextEditorFilter (profiles, service), true);
    editor.insertTextAtCaret ("mix-1 b");
    EXPECT_EQ (editor.getText(), "MIX1 B");
}

TEST_F (ProfileNameFilterTest, StopsAtTheMaximumLength)
{
    editor.setInputFilter (new ui::ProfileNameTextEditorFilter (profiles, service), true);

    editor.insertTextAtCaret (juce::String::repeatedString ("A", 29));
    // 29 characters leave room for two, so the new text is cut to "BC" rather than refused as a
    // whole.
    editor.insertTextAtCaret ("BCD");
    EXPECT_EQ (editor.getText(), juce::String::repeatedString ("A", 29) + "BC");

    editor.insertTextAtCaret ("E");
    EXPECT_EQ (editor.getText().length(), 31);
}

TEST_F (ProfileNameFilterTest, TypingOverASelectedFullLengthNameReplacesIt)
{
    editor.setInputFilter (new ui::ProfileNameTextEditorFilter (profiles, service), true);
    editor.insertTextAtCaret (juce::String::repeatedString ("A", 31));

    // The filter is asked while the selected text is still in the editor, so the selection has to
    // count as free room; otherwise a full name could not be typed over.
    editor.selectAll();
    editor.insertTextAtCaret ("studio b");
    EXPECT_EQ (editor.getText(), "STUDIO B");

    // Of the eight characters "STUDIO B" six are selected and two stay, which leaves room for 31 -
    // 2 = 29 of the 40.
    editor.setHighlightedRegion ({ 0, 6 });
    editor.insertTextAtCaret (juce::String::repeatedString ("C", 40));
    EXPECT_EQ (editor.getText(), juce::String::repeatedString ("C", 29) + " B");
}

TEST_F (ProfileNameFilterTest, CutsBackATextThatIsAlreadyTooLong)
{
    // Set before the filter is there, the text goes in as it is: 40 small letters. The next
    // insertion then corrects all of it, and no room is left for the Q.
    editor.setText (juce::String::repeatedString ("z", 40), false);
    editor.setInputFilter (new ui::ProfileNameTextEditorFilter (profiles, service), true);
    editor.moveCaretToEnd();

    editor.insertTextAtCaret ("Q");
    EXPECT_EQ (editor.getText(), juce::String::repeatedString ("Z", 31));
}

TEST_F (ProfileNameFilterTest, PassesTextUnchangedWithoutAModel)
{
    ui::ProfileNameTextEditorFilter notProfiles (juce::ValueTree ("Outputs"), service);
    EXPECT_EQ (notProfiles.getValueModel(), nullptr);
    // The hyphen and the small letters would not pass the fixture's model, so getting them back
    // shows that no rule was applied.
    EXPECT_EQ (notProfiles.filterNewText (editor, "any-text"), "any-text");

    ui::ProfileNameTextEditorFilter bound (profiles, service);
    EXPECT_NE (bound.getValueModel(), nullptr);
}

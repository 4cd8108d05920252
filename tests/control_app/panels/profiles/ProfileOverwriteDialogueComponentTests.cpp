/*
 * Checks how the dialogue turns a "Profiles" tree into list rows, when a chosen row and a typed
 * name together count as a complete selection, and how the dialogue is laid out and coloured. The
 * trees come from the fixture device, whose value models give the name filter its rules, or from
 * profilesOf for small hand-made cases. A profile has a slot, which the selection hands back, and
 * a position, which decides its row, and several cases keep the two apart so that a mix-up shows.
 * Changes to the name are reported through posted messages, so those tests pump before they look.
 */
#include "control_app/panels/profiles/ProfileOverwriteDialogueComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TextContrast.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <gtest/gtest.h>

using tavra::test::pumpPostedMessages;

namespace
{
    /** A "Profiles" node with one "Profile" per entry: {slot "index", "name" or none, "profileIndex" or none}. */
    struct ProfileSpec
    {
        // A property of the Profile node itself, whereas name and position are "param" children
        // below it.
        int slot;
        const char* name;     // null: no "name" param
        int position;         // -1: no "profileIndex" param
    };

    juce::ValueTree param (const juce::String& name, const juce::var& value)
    {
        return juce::ValueTree ("param", { { "name", name }, { "value", value } });
    }

    // The profiles follow in the order of the specs after a CurProfile param, so the first profile
    // is child 1. The layout test counts on that.
    juce::ValueTree profilesOf (std::initializer_list<ProfileSpec> specs)
    {
        juce::ValueTree profiles ("Profiles");
        profiles.appendChild (param ("CurProfile", 0), nullptr);

        for (const auto& spec : specs)
        {
            juce::ValueTree profile ("Profile", { { "index", spec.slot } });

            if (spec.name != nullptr)
                profile.appendChild (param ("name", spec.name), nullptr);

            // Zero is a valid position, the first row, so only a negative number leaves the param
            // out.
            if (spec.position >= 0)
                profile.appendChild (param ("profileIndex", spec.position), nullptr);

            profiles.appendChild (profile, nullptr);
        }

        return profiles;
    }

    // Rows that show no profile are kept as empty strings, so a gap in the list can be seen in the
    // result.
    juce::StringArray rowsOf (ProfileOverwriteDialogueComponent& dialogue)
    {
        juce::StringArray rows;

        for (int row = 0; row < dialogue.getList().getModel()->getNumRows(); ++row)
            rows.add (dialogue.getListModel().getNameOfRow (row));

        return rows;
    }

    // Gathers the three output arguments of getSelection and its return value. The slot starts at
    // -1, so a call that leaves it untouched cannot be taken for slot 0.
    struct Selection
    {
        bool complete = false;
        int slot = -1;
        juce::String selectedName, newName;
    };

    Selection selectionOf (const ProfileOverwriteDialogueComponent& dialogue)
    {
        Selection s;
        s.complete = dialogue.getSelection (s.slot, s.selectedName, s.newName);
        return s;
    }

    /** Without value models the name filter passes text as it is. */
    shared::ValueModelServicePtr noService()   { return std::make_shared<shared::ValueModelService>(); }
}

TEST (ProfileOverwriteDialogueComponent, OffersTheFixturesNamedProfilesOnly)
{
    const auto fixture = tavra::test::loadFixtureDevice();
    // The proposed name goes through the filter as well: "room" is already "ROOM" before anything
    // is typed.
    ProfileOverwriteDialogueComponent dialogue (fixture.state.getChildWithName ("Profiles"), fixture.service, "room");

    EXPECT_EQ (rowsOf (dialogue), juce::StringArray ({ "STUDIO A", "MIX ROOM", "ATMOS 7.1.4" }));
    EXPECT_EQ (dialogue.getNameEditor().getText(), "ROOM");
}

TEST (ProfileOverwriteDialogueComponent, LeavesOutProfilesWithoutANameOrAPosition)
{
    // Slots 0 and 4 are the ones to stay. Slot 4 has position 1, the same as slot 1, so a profile
    // that is left out must not keep that row occupied.
    ProfileOverwriteDialogueComponent dialogue (profilesOf ({ { 0, "KEPT", 0 }, { 1, "", 1 }, { 2, nullptr, 2 }, { 3, "NO POSITION", -1 }, { 4, "ALSO KEPT", 1 } }),
                                                noService(), "X");

    // Counted separately, because an entry placed beyond the rows would not appear in rowsOf.
    ASSERT_EQ (dialogue.getListModel().getEntries().size(), 2u);
    EXPECT_EQ (rowsOf (dialogue), juce::StringArray ({ "KEPT", "ALSO KEPT" }));
}

TEST (ProfileOverwriteDialogueComponent, RowsFollowPositionsAndAPositionBeyondTheRowsShowsNowhere)
{
    struct Case { std::initializer_list<ProfileSpec> profiles; juce::StringArray rows; };
    // There are as many rows as entries, and each row shows the entry whose position equals the
    // row number. Positions 0 and 5 give two rows, so row 1 stays empty and FAR is not seen. When
    // two entries share position 0, the first in the tree gets the row and row 1 is empty.
    const Case cases[] = {
        { { { 0, "C", 2 }, { 1, "A", 0 }, { 2, "B", 1 } }, { "A", "B", "C" } },
        { { { 0, "A", 0 }, { 1, "FAR", 5 } }, { "A", "" } },
        { { { 0, "FIRST", 0 }, { 1, "SECOND", 0 } }, { "FIRST", "" } },
    };

    for (const auto& c : cases)
    {
        ProfileOverwriteDialogueComponent dialogue (profilesOf (c.profiles), noService(), "X");
        EXPECT_EQ (rowsOf (dialogue), c.rows) << c.rows.joinIntoString (",");
    }
}

TEST (ProfileOverwriteDialogueComponent, SelectionGivesTheChosenProfilesSlotNotItsPosition)
{
    // The slots match neither the positions nor the order in the tree, so handing back either of
    // those would fail: row 1 must give slot 3.
    ProfileOverwriteDialogueComponent dialogue (profilesOf ({ { 7, "SEVEN", 0 }, { 3, "THREE", 1 } }), noService(), "NEW");
    // The new name is there from the start, so it is the missing row that keeps the selection
    // incomplete.
    EXPECT_FALSE (selectionOf (dialogue).complete);
    EXPECT_FALSE (dialogue.hasSelection());

    dialogue.getList().selectRow (1);
    const auto s = selectionOf (dialogue);

    EXPECT_TRUE (s.complete);
    EXPECT_TRUE (dialogue.hasSelection());
    EXPECT_EQ (s.slot, 3);
    EXPECT_EQ (s.selectedName, "THREE");
    EXPECT_EQ (s.newName, "NEW");
}

TEST (ProfileOverwriteDialogueComponent, ARowThatShowsNoProfileIsNoSelection)
{
    // Two named profiles, the second at position 5: row 1 is empty and has no slot to overwrite.
    ProfileOverwriteDialogueComponent dialogue (profilesOf ({ { 0, "A", 0 }, { 9, "FAR", 5 } }), noService(), "NEW");
    // Keeps every report in order, so that a repeated or a missing one shows in the comparison.
    std::vector<bool> reports;
    dialogue.onSelectionChanged = [&] (bool complete) { reports.push_back (complete); };

    // The selection was incomplete before and still is, so there is no change to report.
    dialogue.getList().selectRow (1);
    EXPECT_FALSE (dialogue.hasSelection());
    EXPECT_TRUE (reports.empty());

    // Row 0 completes the selection and row 1 ends it again, which gives one report each. No pump
    // is needed, because a ListBox calls its model directly when the row changes.
    dialogue.getList().selectRow (0);
    EXPECT_EQ (selectionOf (dialogue).slot, 0);
    dialogue.getList().selectRow (1);
    EXPECT_EQ (reports, (std::vector<bool> { true, false }));
}

TEST (ProfileOverwriteDialogueComponent, ClearingTheNameEndsTheSelectionAndTypingACharacterRestoresIt)
{
    const auto fixture = tavra::test::loadFixtureDevice();
    ProfileOverwriteDialogueComponent dialogue (fixture.state.getChildWithName ("Profiles"), fixture.service, "room");
    std::vector<bool> reports;
    dialogue.onSelectionChanged = [&] (bool complete) { reports.push_back (complete); };

    dialogue.getList().selectRow (2);
    dialogue.getList().selectRow (1); // still complete: reported once
    EXPECT_EQ (reports, (std::vector<bool> { true }));

    // The second argument asks for a change message, which TextEditor posts, so the report arrives
    // only with the pump.
    dialogue.getNameEditor().setText ({}, true);
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (reports, (std::vector<bool> { true, false }));
    EXPECT_FALSE (selectionOf (dialogue).complete);

    // Row 1 is still selected from before, so a single character is enough to complete the
    // selection again.
    dialogue.getNameEditor().insertTextAtCaret ("b");
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_EQ (reports, (std::vector<bool> { true, false, true }));

    // Typed through the profile-name filter.
    const auto s = selectionOf (dialogue);
    EXPECT_EQ (s.newName, "B");
    EXPECT_EQ (s.selectedName, "MIX ROOM");
    EXPECT_EQ (s.slot, 1);
}

TEST (ProfileOverwriteDialogueComponent, ProposedNameIsUpperCasedAndCutToTheProfileNameLength)
{
    const auto fixture = tavra::test::loadFixtureDevice();
    const auto profiles = fixture.state.getChildWithName ("Profiles");
    // A second filter on the same node, made only to read the length limit from its value model,
    // so that the test follows the fixture and holds no number of its own.
    const shared::ui::ProfileNameTextEditorFilter filter (profiles, fixture.service);
    ASSERT_NE (filter.getValueModel(), nullptr);
    const auto maxLength = (int) filter.getValueModel()->getRange().getEnd();

    // Repeating two letters maxLength times gives twice the allowed length, so the name is too
    // long whatever the limit. With a limit of 4, "abababab" would have to become "ABAB".
    ProfileOverwriteDialogueComponent dialogue (profiles, fixture.service, juce::String::repeatedString ("ab", maxLength));
    EXPECT_EQ (dialogue.getNameEditor().getText(), juce::String::repeatedString ("AB", maxLength).substring (0, maxLength));
}

TEST (ProfileOverwriteDialogueComponent, LaysOutEditorArrowAndListInsideTheMargins)
{
    auto profiles = profilesOf ({});

    // Child 0 of each small tree is CurProfile, so the profile is child 1. It is copied because
    // appendChild expects a node without a parent. The 32 rows of 30 px make 960 px, more than the
    // list's height of 460, so there is something to scroll.
    for (int i = 0; i < 32; ++i)
        profiles.appendChild (profilesOf ({ { i, "P", i } }).getChild (1).createCopy(), nullptr);

    ProfileOverwriteDialogueComponent dialogue (profiles, noService(), "NEW");
    dialogue.setSize (ProfileOverwriteDialogueComponent::defaultWidth, ProfileOverwriteDialogueComponent::defaultHeight);

    // Inside (30, 20, 690, 460): the columns are 0.4 x 690 = 276 wide.
    EXPECT_EQ (dialogue.getList().getBounds(), juce::Rectangle<int> (444, 20, 276, 460));
    // The left column ends at 30 + 276 = 306 and the right one starts at 720 - 276 = 444, which
    // puts the arrow's centre at (306 + 444) / 2 = 375. The editor's 40 px are centred in the
    // height: 20 + (460 - 40) / 2 = 230.
    EXPECT_EQ (dialogue.getNameEditor().getBounds(), juce::Rectangle<int> (30, 230, 276, 40));
    EXPECT_EQ (dialogue.getArrow().getBoundsInParent().getCentre(), juce::Point<int> (375, 250));
    EXPECT_EQ (dialogue.getList().getRowHeight(), 30);

    // Each label is found by its component name and has to end exactly where the component it
    // describes begins.
    for (auto [name, text, owner] : { std::tuple<const char*, const char*, juce::Component*> { "newProfileNameLabel", "NAME NEW PROFILE", &dialogue.getNameEditor() },
                                      { "profileSelectorLabel", "SELECT PROFILE TO OVERWRITE", &dialogue.getList() } })
    {
        juce::Label* label = nullptr;

        for (auto* child : dialogue.getChildren())
            if (child->getName() == name)
                label = dynamic_cast<juce::Label*> (child);

        ASSERT_NE (label, nullptr) << name;
        EXPECT_EQ (label->getText(), text);
        EXPECT_EQ (label->getBottom(), owner->getY()) << name;
    }

    // The scroll bar sits 13 px in from the right and from both ends, also after scrolling.
    auto& bar = dialogue.getList().getVerticalScrollBar();
    const auto thickness = dialogue.getList().getViewport()->getScrollBarThickness();
    // Measured inside the list and not the dialogue. The height is 460 less 13 at either end, 434.
    const juce::Rectangle<int> expected (276 - thickness - 13, 13, thickness, 460 - 26);
    EXPECT_EQ (bar.getBounds(), expected);

    // A Viewport places its own scroll bars whenever its visible area is updated, which could move
    // the bar back to the edge, so the bounds are checked again after scrolling.
    dialogue.getList().scrollToEnsureRowIsOnscreen (31);
    EXPECT_GT (dialogue.getList().getViewport()->getViewPositionY(), 0);
    EXPECT_EQ (bar.getBounds(), expected);

    // Called directly with the size unchanged: a repeated layout must not add the inset a second
    // time.
    dialogue.resized();
    EXPECT_EQ (bar.getBounds(), expected);
}

TEST (ProfileOverwriteDialogueComponent, EditorIsWhiteOnDarkWithoutOutlineAndTheArrowTakesTheLookAndFeelsColour)
{
    ProfileOverwriteDialogueComponent dialogue (profilesOf ({ { 0, "A", 0 } }), noService(), "NEW");
    auto& editor = dialogue.getNameEditor();

    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), juce::Colours::white);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff1c1c1c));
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId).getAlpha(), 0);

    // Draws the arrow at its own size and takes the pixel in the middle. The image starts out
    // transparent, so an arrow that is not drawn cannot pass for a coloured one.
    const auto arrowPixel = [&dialogue]
    {
        auto& arrow = dialogue.getArrow();
        const auto bounds = arrow.getDrawableBounds();
        juce::Image image (juce::Image::ARGB, (int) bounds.getWidth(), (int) bounds.getHeight(), true);
        juce::Graphics g (image);
        arrow.drawWithin (g, { 0.0f, 0.0f, bounds.getWidth(), bounds.getHeight() }, juce::RectanglePlacement::stretchToFit, 1.0f);
        return image.getPixelAt ((int) bounds.getWidth() / 2, (int) bounds.getHeight() / 2);
    };

    juce::LookAndFeel_V4 lf;
    lf.setColour (juce::Slider::textBoxTextColourId, juce::Colours::red);
    dialogue.setLookAndFeel (&lf);
    EXPECT_EQ (arrowPixel(), juce::Colours::red);

    // Setting a colour on a look-and-feel tells no component about it, so the change has to be
    // sent by hand. The setLookAndFeel call above sends it by itself.
    lf.setColour (juce::Slider::textBoxTextColourId, juce::Colours::lime);
    dialogue.sendLookAndFeelChange();
    EXPECT_EQ (arrowPixel(), juce::Colours::lime);

    // The look-and-feel was declared after the dialogue and is destroyed before it, so the
    // dialogue has to drop its pointer first.
    dialogue.setLookAndFeel (nullptr);
}

TEST (ProfileOverwriteDialogueComponent, LabelsStayGreyAndChangeOnlyWhereTheyWouldNotReadOnTheAlert)
{
    ProfileOverwriteDialogueComponent dialogue (profilesOf ({ { 0, "A", 0 } }), noService(), "NEW");
    shared::ui::TeskDarkLookAndFeel dark;
    shared::ui::TeskLightLookAndFeel light;
    juce::LookAndFeel_V4 white;
    white.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::white);

    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (juce::LookAndFeel* lf : { (juce::LookAndFeel*) &dark, (juce::LookAndFeel*) &light, (juce::LookAndFeel*) &white })
    {
        dialogue.setLookAndFeel (lf);
        const auto background = lf->findColour (juce::AlertWindow::backgroundColourId);

        for (auto* child : dialogue.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                const auto colour = label->findColour (juce::Label::textColourId);
                // Equal red, green and blue make a neutral grey, so an adjustment for contrast may
                // make the label lighter or darker but not tint it.
                EXPECT_TRUE (colour.getRed() == colour.getGreen() && colour.getGreen() == colour.getBlue()) << colour.toDisplayString (true).toStdString();
                EXPECT_GE (tavra::test::contrastRatio (colour, background), tavra::test::legibleContrast) << label->getName();

                // Only the white alert pins the exact grey; on the other two any grey with enough
                // contrast will do.
                if (lf == &white)
                {
                    EXPECT_EQ (colour, juce::Colour (0xff757575)); // reads as it is
                }
            }
        }
    }

    // All three look-and-feels are destroyed before the dialogue, so none may still be set on it
    // here.
    dialogue.setLookAndFeel (nullptr);
}

/*
 * Checks a text editor bound to a string parameter: it shows the node's value, and typed text goes
 * through the node's value model before it is stored. Typing is reported by a posted message, so
 * the tests run the message loop before they look at the node. A stored change comes back to the
 * editor as the new text, whereas an edit that leaves the node as it was sends nothing back.
 * Letting a node go empties the editor, and that must not count as an edit.
 */
#include "control_app/widgets/ParameterTextEditor.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

namespace
{
    /** The first profile's name, "STUDIO A": at most 31 upper-case letters, digits, spaces and some marks. */
    struct ProfileName
    {
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree name = profileName (fixture, 0);

        juce::var value() const   { return name[shared::treeIds::value]; }
    };

    // A JUCE text editor reports a change through a posted message, so the loop has to run before
    // the edit can reach the node. The assertion only leaves this helper; the calling test goes
    // on.
    void typeAtEnd (juce::TextEditor& editor, const juce::String& text)
    {
        editor.moveCaretToEnd();
        editor.insertTextAtCaret (text);
        ASSERT_TRUE (pumpPostedMessages());
    }
}

TEST (ParameterTextEditor, ShowsTheValueAtOnceAndFollowsIt)
{
    ProfileName p;
    ParameterTextEditor editor (p.name, p.fixture.service);
    EXPECT_EQ (editor.getText(), "STUDIO A");

    p.name.setProperty (shared::treeIds::value, "MIX ROOM", nullptr);
    EXPECT_EQ (editor.getText(), "MIX ROOM");
}

TEST (ParameterTextEditor, EachEditIsConstrainedByTheModelBeforeItIsStored)
{
    struct Case { const char* typed; const char* stored; const char* shown; };

    // The long row has 8 characters and adds 28, and of these 36 the first 31 are kept. In the
    // last row "STUDIO Ab" is constrained to "STUDIO A", which equals the stored value, so no
    // change is reported that would redraw the editor.
    const Case cases[] {
        { "B",                                "STUDIO AB",                       "STUDIO AB" },
        // A character the model drops, where the rest changes the stored text: removed at once.
        { "!b",                               "STUDIO A!",                       "STUDIO A!" },
        // Cut to 31 characters.
        { " AND A VERY LONG NAME INDEED",     "STUDIO A AND A VERY LONG NAME I", "STUDIO A AND A VERY LONG NAME I" },
        // Nothing changes in the node: the typed text stays until the next change of the value.
        { "b",                                "STUDIO A",                        "STUDIO Ab" },
    };

    for (const auto& c : cases)
    {
        ProfileName p;
        ParameterTextEditor editor (p.name, p.fixture.service);

        typeAtEnd (editor, c.typed);

        EXPECT_EQ (p.value().toString(), c.stored) << c.typed;
        // The comparison above converts to text first, so this line makes sure that the node
        // really holds a string.
        EXPECT_TRUE (p.value().isString()) << c.typed;
        EXPECT_EQ (editor.getText(), c.shown) << c.typed;
    }
}

TEST (ParameterTextEditor, TypedTextThatChangedNothingGivesWayToTheNextValue)
{
    ProfileName p;
    ParameterTextEditor editor (p.name, p.fixture.service);
    typeAtEnd (editor, "b");
    ASSERT_EQ (editor.getText(), "STUDIO Ab");

    // The value has to differ from the stored "STUDIO A", since setting an equal one would report
    // no change and leave "STUDIO Ab" standing.
    p.name.setProperty (shared::treeIds::value, "STUDIO B", nullptr);
    EXPECT_EQ (editor.getText(), "STUDIO B");
}

TEST (ParameterTextEditor, WithoutAModelShowsTheValueAndWritesNothing)
{
    ProfileName p;
    // A key for which the service has no model: the value can still be shown, but there is nothing
    // to constrain an edit with.
    p.name.setProperty (shared::treeIds::key, 123456, nullptr);
    ParameterTextEditor editor (p.name, p.fixture.service);
    EXPECT_EQ (editor.getText(), "STUDIO A");

    typeAtEnd (editor, "B");
    EXPECT_EQ (p.value(), juce::var ("STUDIO A"));
}

TEST (ParameterTextEditor, LettingGoNeverWritesTheEmptiedTextToTheNode)
{
    struct Case { const char* what; std::function<void (ParameterTextEditor&, const FixtureDevice&)> letGo; };

    const Case cases[] {
        { "cleared",                 [] (ParameterTextEditor& e, const FixtureDevice&) { e.clearParameter(); } },
        { "bound to no node",        [] (ParameterTextEditor& e, const FixtureDevice& f) { e.setParameter ({}, f.service); } },
        { "bound to another",        [] (ParameterTextEditor& e, const FixtureDevice& f) { e.setParameter (profileName (f, 1), f.service); } },
    };

    for (const auto& c : cases)
    {
        ProfileName p;
        ParameterTextEditor editor (p.name, p.fixture.service);

        c.letGo (editor, p.fixture);
        // An empty text stored by mistake would arrive with a posted message, so the node is
        // compared only after the loop has run.
        ASSERT_TRUE (pumpPostedMessages());

        EXPECT_EQ (p.value(), juce::var ("STUDIO A")) << c.what;
        // The released node changes once more to show that the editor no longer listens. What the
        // editor shows differs between the rows, so only the wrong text is ruled out.
        p.name.setProperty (shared::treeIds::value, "CHANGED", nullptr);
        EXPECT_NE (editor.getText(), "CHANGED") << c.what;
    }

    ProfileName p;
    ParameterTextEditor editor (p.name, p.fixture.service);
    editor.clearParameter();
    EXPECT_EQ (editor.getText(), "");
    typeAtEnd (editor, "X");
    EXPECT_EQ (p.value(), juce::var ("STUDIO A"));
}

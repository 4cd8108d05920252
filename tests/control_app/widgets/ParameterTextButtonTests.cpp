/*
 * Checks a text button bound to an on/off parameter node of the fixture device: what it shows,
 * what a click stores and when it lets a node go. The tests drive one side and compare the other,
 * either setting the node's value directly and reading the button's toggle state and text, or
 * clicking the button and reading the node. A click has to pass the optional modifier callback and
 * the node's value model before anything is stored. Where it is stopped, the button must go back
 * to what the node says. Fixtures are loaded afresh for each test or table row, so a value written
 * in one is not seen in another.
 */
#include "control_app/widgets/ParameterTextButton.h"
#include "tests/control_app/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::widgets;

namespace
{
    // The fixture is declared before the node because members are initialised in that order and
    // the node is looked up in the fixture. The tree handle refers to the fixture's own node, so a
    // value set through it is seen by a button bound to it.
    struct MasterMute
    {
        FixtureDevice fixture = loadFixtureDevice();
        juce::ValueTree mute = shared::tree::findChildParameter (outputChannel (fixture, "MASTER"), "Mute");

        juce::var value() const   { return mute[shared::treeIds::value]; }
    };
}

TEST (ParameterTextButton, ShowsTheNodesStateAndItsTextAtOnce)
{
    struct Case { int value; bool on; const char* text; };

    for (const auto& c : { Case { 0, false, "MUTE" }, Case { 1, true, "MUTED" } })
    {
        MasterMute m;
        // The value is set before the button exists, so the expectations below test what binding
        // shows by itself, not the reaction to a later change.
        m.mute.setProperty (shared::treeIds::value, c.value, nullptr);
        ParameterTextButton button ("Mute", m.mute, m.fixture.service, "MUTED", "MUTE");

        EXPECT_EQ (button.getToggleState(), c.on) << c.value;
        EXPECT_EQ (button.getButtonText(), c.text) << c.value;
    }
}

TEST (ParameterTextButton, FollowsTheNodeWithoutWritingBack)
{
    MasterMute m;
    ParameterTextButton button ("Mute", m.mute, m.fixture.service, "MUTED", "MUTE");

    m.mute.setProperty (shared::treeIds::value, 1, nullptr);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "MUTED");

    // Going back to 0 after 1 shows that the button follows in both directions and that its own
    // switch to on left the node free to change.
    m.mute.setProperty (shared::treeIds::value, 0, nullptr);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "MUTE");
}

TEST (ParameterTextButton, AClickWritesTheInverseAndShowsItWithoutWaitingForTheEcho)
{
    MasterMute m;
    ParameterTextButton button ("Mute", m.mute, m.fixture.service, "MUTED", "MUTE");
    int reports = 0;
    // Takes the device's place but only counts the changes and sends nothing back, so what the
    // button shows after a click cannot come from an echo.
    shared::PropertyListener device (m.mute, shared::treeIds::value, [&] (const juce::var&) { ++reports; });

    clickWith (button);
    EXPECT_EQ (m.value(), juce::var (1));
    EXPECT_EQ (reports, 1);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "MUTED");

    // The second click starts from 1 and must store 0, which shows that the inverse is taken from
    // the current state and is not a fixed "on".
    clickWith (button);
    EXPECT_EQ (m.value(), juce::var (0));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "MUTE");
}

TEST (ParameterTextButton, AClickGoesThroughTheValueModel)
{
    // A model whose only value is 0: switching on is constrained back to off.
    MasterMute m;
    auto offOnly = juce::ValueTree ("vm").setProperty ("type", "lookup", nullptr).setProperty ("valType", "int", nullptr)
                                         .setProperty ("vmId", 4711, nullptr);
    offOnly.appendChild (juce::ValueTree ("key").setProperty ("value", 0, nullptr), nullptr);
    m.fixture.service->addValueModel (offOnly);
    // The key is what ties a node to its value model: 4711 is the vmId given above, so a click on
    // this node is constrained by the model holding only 0.
    m.mute.setProperty (shared::treeIds::key, 4711, nullptr);
    ParameterTextButton button ("Mute", m.mute, m.fixture.service, "MUTED", "MUTE");

    clickWith (button);

    // The click asks for 1, the model turns it into 0, and the node already holds 0. The node
    // therefore does not change, and the button must still drop the "on" it took when clicked.
    EXPECT_EQ (m.value(), juce::var (0));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "MUTE");
}

TEST (ParameterTextButton, AModifierClickAsksOnModifierClickAndAFalseAnswerStopsIt)
{
    // An answer of nullopt means that no callback is installed, which is different from one that
    // answers false. The last two fields say whether the callback must run and whether the click
    // must reach the node.
    struct Case { const char* what; juce::ModifierKeys modifiers; std::optional<bool> answer; bool asked, written; };

    // The last row installs a callback that would veto, but clicks without a modifier: the
    // callback must not run, so the node still goes from 0 to 1.
    const Case cases[] {
        { "Alt, vetoed",              juce::ModifierKeys::altModifier,     false,        true,  false },
        { "Ctrl, vetoed",             juce::ModifierKeys::ctrlModifier,    false,        true,  false },
        { "Shift, vetoed",            juce::ModifierKeys::shiftModifier,   false,        true,  false },
        { "Alt, allowed",             juce::ModifierKeys::altModifier,     true,         true,  true },
        { "Alt, nobody to ask",       juce::ModifierKeys::altModifier,     std::nullopt, false, true },
        { "no modifier, not asked",   juce::ModifierKeys(),                false,        false, true },
    };

    for (const auto& c : cases)
    {
        MasterMute m;
        ParameterTextButton button ("Mute", m.mute, m.fixture.service, "MUTED", "MUTE");
        bool asked = false;

        // This tests whether there is an answer, not what it is; a row answering false installs
        // its callback too.
        if (c.answer)
            button.onModifierClick = [&, answer = *c.answer] (const juce::ModifierKeys& mods)
            {
                asked = true;
                EXPECT_EQ (mods, c.modifiers) << c.what;
                return answer;
            };

        clickWith (button, c.modifiers);

        EXPECT_EQ (asked, c.asked) << c.what;
        // The node starts at 0 in each row, so a click that gets through stores 1 and a stopped
        // one leaves 0.
        EXPECT_EQ (m.value(), juce::var (c.written ? 1 : 0)) << c.what;
        // A stopped click leaves the button showing the node, though the framework flipped it.
        EXPECT_EQ (button.getToggleState(), c.written) << c.what;
        EXPECT_EQ (button.getButtonText(), c.written ? "MUTED" : "MUTE") << c.what;
    }
}

TEST (ParameterTextButton, EmptyTextsFallBackToTheName)
{
    MasterMute m;
    ParameterTextButton button ("DIM");
    // Binding after construction must behave like binding in the constructor. With both texts
    // empty the name has to serve for on and off alike, so only the toggle state tells them apart.
    button.setParameter (m.mute, m.fixture.service, {}, {});
    EXPECT_EQ (button.getButtonText(), "DIM");

    m.mute.setProperty (shared::treeIds::value, 1, nullptr);
    EXPECT_EQ (button.getButtonText(), "DIM");
    EXPECT_TRUE (button.getToggleState());

    // The node still holds 1 here, so leaving the texts out of the constructor is checked in the
    // "on" state.
    ParameterTextButton named ("SOLO", m.mute, m.fixture.service);
    EXPECT_EQ (named.getButtonText(), "SOLO");
}

TEST (ParameterTextButton, ClicksWriteNothingWithoutANodeAKeyOrAModel)
{
    // The spoiling function damages the node before the button is bound to it, so the button meets
    // the broken state from the start.
    struct Case { const char* what; std::function<void (juce::ValueTree&)> spoil; };

    // The second row relies on the fixture having no value model with the id 123456.
    const Case cases[] {
        { "no key",   [] (juce::ValueTree& node) { node.removeProperty (shared::treeIds::key, nullptr); } },
        { "no model", [] (juce::ValueTree& node) { node.setProperty (shared::treeIds::key, 123456, nullptr); } },
    };

    for (const auto& c : cases)
    {
        MasterMute m;
        c.spoil (m.mute);
        ParameterTextButton button ("Mute", m.mute, m.fixture.service, "MUTED", "MUTE");

        clickWith (button);

        EXPECT_EQ (m.value(), juce::var (0)) << c.what;
        EXPECT_FALSE (button.getToggleState()) << c.what;
        EXPECT_EQ (button.getButtonText(), "MUTE") << c.what;
    }

    MasterMute m;
    // An invalid tree is accepted as a parameter; the button then has nothing to write to and must
    // stay off when clicked.
    ParameterTextButton unbound ("Mute", juce::ValueTree(), m.fixture.service, "MUTED", "MUTE");
    clickWith (unbound);
    EXPECT_FALSE (unbound.getToggleState());
}

TEST (ParameterTextButton, RebindingAndClearingLetTheEarlierNodeGo)
{
    MasterMute m;
    const auto dim = shared::tree::findChildParameter (outputChannel (m.fixture, "MASTER"), "Dim");
    ParameterTextButton button ("Mute", m.mute, m.fixture.service, "ON", "OFF");

    // Binds to the second node without clearing first, so setParameter itself has to drop the link
    // to the mute node. The change to 1 on the next line would otherwise switch the button on.
    button.setParameter (dim, m.fixture.service, "DIMMED", "DIM");
    m.mute.setProperty (shared::treeIds::value, 1, nullptr);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "DIM");

    clickWith (button);
    EXPECT_EQ (dim[shared::treeIds::value], juce::var (1));

    // The dim node holds 1 at this point, so "off" and the button's name can only come from the
    // clearing, not from the node's value.
    button.clearParameter();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "Mute");
    EXPECT_FALSE (button.getParameter().isValid());

    // Were the button still tied to the dim node, this click would write the inverse of 1, and the
    // node would read 0.
    clickWith (button);
    EXPECT_EQ (dim[shared::treeIds::value], juce::var (1));
    EXPECT_FALSE (button.getToggleState());
}

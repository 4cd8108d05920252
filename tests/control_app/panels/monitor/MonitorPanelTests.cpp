/*
 * Drives a MonitorPanel against a device tree loaded from a fixture and checks what its two source
 * boxes bind to, list, show and write. A device's report is made by setting the value on a
 * parameter node, a user's choice by selecting in a box, and the posted messages are pumped before
 * the result is looked at. Other tests take nodes out of the tree, swap the device or change the
 * look-and-feel, and check that the panel lets go, rebinds or recolours. BoundMonitorPanel
 * supplies a panel that is already bound; the plain tests build their own.
 */
#include "control_app/panels/monitor/MonitorPanel.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "tests/control_app/panels/monitor/MonitorTestSupport.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::monitor;

namespace
{
    /** Where the line above the OUTPUT row is drawn at 222 x 248, clear of the controls above and below it. */
    const juce::Rectangle<int> outputRowLine { 100, 99, 90, 1 };

    /** The monitor panel at its size in the main window, bound to the fixture device. */
    class BoundMonitorPanel : public testing::Test
    {
    protected:
        BoundMonitorPanel()
        {
            panel.setSize (222, 248);
            panel.setRouters (routers (fixture), fixture.service);
        }

        juce::ValueTree inputSource() const    { return parameter (router (fixture, "DSP Router"), "Src"); }
        juce::ValueTree outputSource() const   { return parameter (router (fixture, "Output Router"), "Src"); }

        // Declared before the panel: members are destroyed in reverse order, so the panel goes
        // while the tree and the service it is bound to still exist.
        FixtureDevice fixture = loadFixtureDevice();
        MonitorPanel panel;
    };

    /** The items a box must list for the parameter: each name of its lookup model with the id value + 1. */
    juce::String itemsOf (const ParameterComboBox& box)
    {
        // Reads what the box really lists as "id text" pairs in one string, so a single comparison
        // covers ids, texts and order.
        juce::StringArray items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));

        return items.joinIntoString (", ");
    }

    // The expected counterpart of itemsOf, built from the device tree and not from the box. The
    // parameter's key finds the lookup node by its vmId. Values are raised by one because a
    // ComboBox uses id 0 for "nothing selected": the value 0 named STEREO 1 becomes "1 STEREO 1".
    juce::String lookupItems (const FixtureDevice& fixture, const juce::ValueTree& parameter)
    {
        juce::StringArray items;
        const auto vm = fixture.device.getChildWithName (ids::VMs).getChildWithProperty ("vmId", parameter[ids::key]);

        for (const auto& key : vm)
            items.add (juce::String ((int) key["value"] + 1) + " " + key["name"].toString());

        return items.joinIntoString (", ");
    }

    // A panel that has let go still shows its input row, with an empty box, while the output row
    // disappears. The callers run this in loops, so the context tells which case failed.
    void expectCleared (MonitorPanel& panel, const juce::String& context)
    {
        EXPECT_FALSE (panel.getInputSourceBox().getParameter().isValid()) << context;
        EXPECT_FALSE (panel.getOutputSourceBox().getParameter().isValid()) << context;
        EXPECT_EQ (panel.getInputSourceBox().getNumItems(), 0) << context;
        EXPECT_EQ (panel.getOutputSourceBox().getNumItems(), 0) << context;
        EXPECT_FALSE (panel.getOutputSourceBox().isVisible()) << context;
        EXPECT_FALSE (panel.getOutputSourceLabel().isVisible()) << context;
        EXPECT_TRUE (panel.getInputSourceBox().isVisible()) << context;
    }

    // The notification is asynchronous, so the box tells its listeners only when the messages are
    // pumped. Pumping here lets callers check the parameter as soon as this returns.
    void select (juce::ComboBox& box, int id)
    {
        box.setSelectedId (id, juce::sendNotificationAsync);
        pumpPostedMessages();
    }
}

TEST_F (BoundMonitorPanel, BindsInputSourceToTheDspRouterAndOutputToTheOutputRoutersOwnSource)
{
    // Two invalid trees compare equal, so without these checks the comparisons below would also
    // pass when neither the fixture nor the panel had the parameter.
    ASSERT_TRUE (inputSource().isValid());
    ASSERT_TRUE (outputSource().isValid());
    // Equality of ValueTrees asks whether both refer to the same node, so a copy with the same
    // content, or the Src of another router, would fail.
    EXPECT_EQ (panel.getInputSourceBox().getParameter(), inputSource());
    EXPECT_EQ (panel.getOutputSourceBox().getParameter(), outputSource()) << "not the headphone router's";
    EXPECT_EQ (panel.getRouters(), routers (fixture));

    EXPECT_EQ (itemsOf (panel.getInputSourceBox()), lookupItems (fixture, inputSource()));
    EXPECT_EQ (itemsOf (panel.getOutputSourceBox()), lookupItems (fixture, outputSource()));
    // Spelled out because the comparison above would also accept two empty lists.
    EXPECT_EQ (itemsOf (panel.getOutputSourceBox()), "1 STEREO 1, 2 STEREO 2, 3 SURROUND, 4 AES");

    EXPECT_TRUE (panel.getOutputSourceBox().isVisible());
    EXPECT_TRUE (panel.getOutputSourceLabel().isVisible());
    EXPECT_GT (countPixels (paint (panel), [] (juce::Colour pixel) { return pixel.getAlpha() > 0; }, outputRowLine), 0)
        << "a thin line above the OUTPUT row";
}

TEST_F (BoundMonitorPanel, ShowsTheDevicesChoiceAndWritesTheUsersChoice)
{
    // The column reported holds a parameter value, while chosen holds a box id, which is one
    // higher than its value. For INPUT SRC, a reported 26 must select id 27, and choosing id 43
    // must write 42. For OUTPUT, 2 selects id 3 and id 4 writes 3.
    const struct { const char* what; ParameterComboBox& box; juce::ValueTree parameter; int reported, chosen; } rows[] {
        { "INPUT SRC", panel.getInputSourceBox(),  inputSource(),  26, 43 },
        { "OUTPUT",    panel.getOutputSourceBox(), outputSource(), 2,  4 },
    };

    for (const auto& row : rows)
    {
        report (row.parameter, row.reported);
        pumpPostedMessages();
        EXPECT_EQ (row.box.getSelectedId(), row.reported + 1) << row.what;

        select (row.box, row.chosen);
        EXPECT_EQ ((int) row.parameter[ids::value], row.chosen - 1) << row.what;
    }

    // This router has a Src parameter too. If the OUTPUT box had been bound to that one, the
    // choice above would have left 3 here.
    EXPECT_EQ ((int) parameter (router (fixture, "Headphone Router"), "Src")[ids::value], 0) << "the nested router keeps its source";
}

TEST (MonitorPanel, HidesTheOutputRowWithoutAnOutputRoutersOwnSource)
{
    // Each change is made before the panel exists, so the panel meets the gap while binding and
    // not as a removal from a tree it already follows.
    const struct { const char* what; std::function<void (const FixtureDevice&)> change; } cases[] {
        { "no own source",    [] (const FixtureDevice& f)
                              {
                                  // The local is a handle to the shared node, so removing through
                                  // it changes the fixture's own tree although f is const.
                                  auto outputRouter = router (f, "Output Router");
                                  outputRouter.removeChild (parameter (outputRouter, "Src"), nullptr);
                              } },
        { "no output router", [] (const FixtureDevice& f) { routers (f).removeChild (router (f, "Output Router"), nullptr); } },
    };

    for (const auto& c : cases)
    {
        auto fixture = loadFixtureDevice();
        c.change (fixture);

        MonitorPanel panel;
        panel.setSize (222, 248);
        panel.setRouters (routers (fixture), fixture.service);

        EXPECT_FALSE (panel.getOutputSourceBox().isVisible()) << c.what;
        EXPECT_FALSE (panel.getOutputSourceLabel().isVisible()) << c.what;
        EXPECT_FALSE (panel.getOutputSourceBox().getParameter().isValid()) << c.what;
        EXPECT_TRUE (panel.getInputSourceBox().getParameter().isValid()) << c.what;

        // The thin line above the OUTPUT row goes with it.
        const auto image = paint (panel);
        EXPECT_EQ (countPixels (image, [] (juce::Colour pixel) { return pixel.getAlpha() > 0; }, outputRowLine), 0) << c.what;
    }
}

TEST (MonitorPanel, LaysOutItsRowsAsTheWorkedExamplesGive)
{
    struct Row { int width, height; juce::Rectangle<int> inputLabel, inputBox, outputLabel, outputBox; };
    // Label and box share one width in both rows: at 222 x 248 that is 73 + 104 = 177 for the
    // input and 64 + 113 = 177 for the output. The output row starts where the input row ends, at
    // 63 + 36 = 99. At 30 x 20 there is no room left, and the controls must come out with zero
    // size, not a negative one.
    const Row table[] {
        { 222, 248, { 20, 63, 73, 36 },  { 93, 63, 104, 36 },  { 20, 99, 64, 36 }, { 84, 99, 113, 36 } },
        { 300, 160, { 20, 44, 104, 22 }, { 124, 44, 151, 22 }, { 20, 66, 91, 22 }, { 111, 66, 164, 22 } },
        { 30, 20,   { 20, 14, 0, 0 },    { 20, 14, 0, 0 },     { 20, 14, 0, 0 },   { 20, 14, 0, 0 } },
    };

    auto fixture = loadFixtureDevice();

    for (const auto& row : table)
    {
        MonitorPanel panel;
        // Bound first and sized second, the reverse of BoundMonitorPanel, so the layout runs with
        // the output row already in use.
        panel.setRouters (routers (fixture), fixture.service);
        panel.setSize (row.width, row.height);

        const auto size = juce::String (row.width) + " x " + juce::String (row.height);
        EXPECT_EQ (panel.getInputSourceLabel().getBounds(), row.inputLabel) << size;
        EXPECT_EQ (panel.getInputSourceBox().getBounds(), row.inputBox) << size;
        EXPECT_EQ (panel.getOutputSourceLabel().getBounds(), row.outputLabel) << size;
        EXPECT_EQ (panel.getOutputSourceBox().getBounds(), row.outputBox) << size;
    }
}

TEST (MonitorPanel, LetsGoOfBothChoicesWhenTheDeviceGoes)
{
    for (const auto& departure : departures())
    {
        // Every departure takes something out of the tree, so each round needs a fresh one.
        auto fixture = loadFixtureDevice();
        MonitorPanel panel;
        panel.setRouters (routers (fixture), fixture.service);
        // Without this, a panel that had never been bound would pass the checks for a cleared one.
        ASSERT_TRUE (panel.getOutputSourceBox().isVisible());

        // The identifier matters to the last departure only; the first two remove the whole device
        // or its state. No messages are pumped before the checks, so the panel has to clear itself
        // during the removal.
        departure.leave (fixture, ids::Routers);
        expectCleared (panel, departure.what);
        EXPECT_FALSE (panel.getRouters().isValid()) << departure.what;
    }
}

TEST_F (BoundMonitorPanel, InvalidTreesOrNoServiceClearBothChoices)
{
    // A binding needs both halves: an invalid tree or a null service is enough to empty both
    // boxes, even when the other half is good.
    const struct { const char* what; std::function<void()> bind; } cases[] {
        { "invalid tree",       [this] { panel.setRouters ({}, fixture.service); } },
        { "no service",         [this] { panel.setRouters (routers (fixture), nullptr); } },
        { "clear",              [this] { panel.clear(); } },
        { "a stateless device", [this] { panel.setDevice ({}, fixture.service); } },
    };

    for (const auto& c : cases)
    {
        // Binds again in each round, so that every case starts from two bound boxes and not from
        // what the case before it left.
        panel.setRouters (routers (fixture), fixture.service);
        c.bind();
        expectCleared (panel, c.what);
    }
}

TEST_F (BoundMonitorPanel, RebindsToAnotherDeviceAndNoLongerFollowsTheFirst)
{
    auto second = loadFixtureDevice();
    // setDevice is given the whole state, where setRouters takes the Routers node itself. The
    // boxes must reach the same parameters by either way.
    panel.setDevice (second.state, second.service);

    EXPECT_EQ (panel.getInputSourceBox().getParameter(), parameter (router (second, "DSP Router"), "Src"));
    EXPECT_EQ (panel.getOutputSourceBox().getParameter(), parameter (router (second, "Output Router"), "Src"));

    // A report from the first device must no longer arrive: the box stays at id 1 and does not
    // move to 27.
    report (inputSource(), 26);
    pumpPostedMessages();
    EXPECT_EQ (panel.getInputSourceBox().getSelectedId(), 1);

    // The same for writing: id 3 puts 2 into the second device, while the first keeps its 0.
    select (panel.getOutputSourceBox(), 3);
    EXPECT_EQ ((int) parameter (router (second, "Output Router"), "Src")[ids::value], 2);
    EXPECT_EQ ((int) outputSource()[ids::value], 0);

    fixture.device.getParent().removeChild (fixture.device, nullptr);
    EXPECT_TRUE (panel.getInputSourceBox().getParameter().isValid()) << "the first device leaving does not clear the second";
}

TEST (MonitorPanel, BuildsItsControlsWithTheirNamesTitlesAndLook)
{
    // Nothing is bound in this test, so it pins down the state the constructor leaves: input row
    // shown, output row hidden.
    MonitorPanel panel;

    EXPECT_EQ (panel.getName(), "MonitorPanel");
    EXPECT_EQ (panel.getText(), "SPEAKER MONITORING");
    EXPECT_EQ (panel.getTitle(), "Monitoring");
    EXPECT_TRUE (panel.isFocusContainer());
    EXPECT_EQ (panel.getInputSourceBox().getTitle(), "Input Source");
    EXPECT_EQ (panel.getOutputSourceBox().getTitle(), "Output Source");
    EXPECT_TRUE (panel.getInputSourceBox().isVisible());
    EXPECT_FALSE (panel.getOutputSourceBox().isVisible());

    // The OUTPUT label carries the component name DspInputSrcLabel, so code that looks it up by
    // name has to use that and not its text.
    const struct { juce::Label& label; const char* name; const char* text; bool visible; } labels[] {
        { panel.getInputSourceLabel(),  "InputSrcLabel",    "INPUT SRC", true },
        { panel.getOutputSourceLabel(), "DspInputSrcLabel", "OUTPUT",    false },
    };

    for (const auto& row : labels)
    {
        EXPECT_EQ (row.label.getName(), row.name);
        EXPECT_EQ (row.label.getText(), row.text);
        EXPECT_EQ (shared::ui::getStyle (row.label), shared::ui::LabelStyle::caption) << row.text;
        EXPECT_EQ (row.label.getBorderSize(), juce::BorderSize<int>()) << row.text;
        EXPECT_EQ (row.label.isVisible(), row.visible) << row.text;
        // Screen readers skip the captions; the titles checked above are on the boxes themselves.
        EXPECT_FALSE (row.label.isAccessible()) << row.text;
    }
}

TEST (MonitorPanel, ItsCaptionsFollowTheSchemeAndCanBeRead)
{
    shared::ui::TeskDarkLookAndFeel dark;
    shared::ui::TeskLightLookAndFeel light;
    MonitorPanel panel;

    // The light scheme's secondary text reads well enough; the dark scheme's is too dim for text.
    const struct { juce::LookAndFeel& lf; const char* scheme; juce::Colour expected; } table[] {
        { light, "light", light.findColour (shared::ui::secondaryTextColourId) },
        { dark,  "dark",  dark.findColour (juce::GroupComponent::textColourId) },
        { light, "light again", light.findColour (shared::ui::secondaryTextColourId) },
    };

    // The light scheme comes round a second time to show that the captions also change back from
    // dark.
    for (const auto& row : table)
    {
        ScopedDefaultLookAndFeel scoped (row.lf);
        // The panel is not on the desktop, so a new default does not reach it by itself. The call
        // passes the change on to the child components, the labels among them.
        panel.sendLookAndFeelChange();

        for (auto* label : { &panel.getInputSourceLabel(), &panel.getOutputSourceLabel() })
        {
            const auto text = label->findColour (juce::Label::textColourId);
            EXPECT_EQ (text, row.expected) << row.scheme << " " << label->getText();
            EXPECT_GE (contrastRatio (text, row.lf.findColour (juce::ResizableWindow::backgroundColourId)), legibleContrast)
                << row.scheme << " " << label->getText();
        }
    }
}

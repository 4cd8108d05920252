/*
 * Checks how a window hands each command to the panel registered for its id. The fixture routes 5
 * and 6 to one panel and 7 to another; the tests then call the window directly and look at what
 * the panels recorded or filled in.
 */
#include "control_app/shell/ComponentCommandManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** A panel that owns some commands and records which it performed. */
    struct PanelTarget : juce::ApplicationCommandTarget
    {
        PanelTarget (juce::Array<juce::CommandID> ownCommands, juce::String nameForInfo)
            : commands (std::move (ownCommands)), name (std::move (nameForInfo)) {}

        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& c) override { c.addArray (commands); }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (name + " " + juce::String (id), {}, "Test", 0);
        }

        // Takes any id without looking at its own list, so what lands here is decided by the
        // window's routes alone.
        bool perform (const InvocationInfo& info) override
        {
            performed.push_back (info.commandID);
            return true;
        }

        juce::Array<juce::CommandID> commands;
        juce::String name;
        std::vector<juce::CommandID> performed;
    };

    struct WindowTarget : ComponentCommandManager
    {
        WindowTarget() : ComponentCommandManager (nullptr) {}
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    };

    class WindowWithTwoPanels : public testing::Test
    {
    protected:
        WindowWithTwoPanels()
        {
            // 6 is registered before 5, so a listing in ascending order cannot come from the order
            // of registration.
            window.setCommandTarget (6, &eq);
            window.setCommandTarget (5, &eq);
            window.setCommandTarget (7, &mixer);
        }

        PanelTarget eq { { 5, 6 }, "eq" };
        PanelTarget mixer { { 7 }, "mixer" };
        // Declared after the panels and so destroyed before them, as it is given their addresses.
        WindowTarget window;
    };
}

TEST_F (WindowWithTwoPanels, PerformsACommandOnTheTargetRegisteredForItsId)
{
    EXPECT_TRUE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (7)));
    EXPECT_TRUE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (5)));

    EXPECT_EQ (mixer.performed, std::vector<juce::CommandID> { 7 });
    EXPECT_EQ (eq.performed, std::vector<juce::CommandID> { 5 });
}

TEST_F (WindowWithTwoPanels, AnswersFalseAndLeavesTheInfoForACommandNoPanelOwns)
{
    EXPECT_FALSE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (9)));

    juce::ApplicationCommandInfo info (9);
    // A name set beforehand shows whether the call wrote to the info.
    info.setInfo ("untouched", {}, {}, 0);
    window.getCommandInfo (9, info);
    EXPECT_EQ (info.shortName, "untouched");

    window.getCommandInfo (7, info);
    EXPECT_EQ (info.shortName, "mixer 7");
}

TEST_F (WindowWithTwoPanels, ListsEachTargetsCommandsOncePerIdInAscendingIdOrder)
{
    juce::Array<juce::CommandID> all;
    window.getAllCommands (all);
    // One block per registered id: 5 gives eq's { 5, 6 }, 6 gives the same again, 7 gives { 7 }.
    EXPECT_EQ (all, (juce::Array<juce::CommandID> { 5, 6, 5, 6, 7 }));
}

TEST_F (WindowWithTwoPanels, ReplacesARouteAndDropsItForANullTarget)
{
    window.setCommandTarget (5, &mixer);
    // The route counts, not the panel's own list: mixer lists only 7 and still gets 5.
    window.perform (juce::ApplicationCommandTarget::InvocationInfo (5));
    EXPECT_EQ (mixer.performed, std::vector<juce::CommandID> { 5 });

    window.setCommandTarget (7, nullptr);
    EXPECT_FALSE (window.perform (juce::ApplicationCommandTarget::InvocationInfo (7)));

    juce::Array<juce::CommandID> all;
    window.getAllCommands (all);
    // Id 5 now brings mixer's { 7 } and id 6 eq's { 5, 6 }; id 7 has no route left.
    EXPECT_EQ (all, (juce::Array<juce::CommandID> { 7, 5, 6 }));
}

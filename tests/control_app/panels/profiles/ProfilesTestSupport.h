/*
 * Sets up a profiles panel on a loaded fixture device and records what it asks for, so that tests
 * can act on tiles and compare the outcome. BoundPanel ties the panel to the device's value tree
 * and replaces sending, quitting and announcing with recorders. The tree helpers find a slot in
 * that same tree, so a value written through them reaches the panel as a change from the device
 * would.
 */
#pragma once

#include "control_app/panels/profiles/ProfilesPanel.h"
#include "shared/gui/AlertWindowManager.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/control_app/AlertAnswers.h"
#include "tests/support/control_app/FixtureQueries.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tavra::test::profiles
{
    /** Every profile command the panel sends, in order. */
    struct RecordedCommands
    {
        std::vector<std::pair<int, juce::var>> sent;

        ProfilesPanel::CommandFunction function()
        {
            /* The function keeps a pointer to this recorder, so the recorder must stay in place
               and outlive whatever holds the function. */
            return [this] (int id, const juce::var& value) { sent.emplace_back (id, value); };
        }

        std::vector<int> ids() const
        {
            std::vector<int> result;

            for (const auto& command : sent)
                result.push_back (command.first);

            return result;
        }
    };

    /* A juce::ValueTree is a handle to shared data, so writes through the returned copy change the
       device even though it is passed as const. */
    inline juce::ValueTree profilesOf (const FixtureDevice& device)
    {
        return device.state.getChildWithName (shared::treeIds::Profiles);
    }

    inline juce::ValueTree slotOf (const FixtureDevice& device, int slot)
    {
        /* Looks for the index property and not the child's place, since Profiles also holds
           children that are not slots. */
        return profilesOf (device).getChildWithProperty (shared::treeIds::index, slot);
    }

    /** Names and validates every one of the fixture's 32 slots. */
    inline void fillEverySlot (const FixtureDevice& device)
    {
        for (auto profile : profilesOf (device))
        {
            if (! profile.hasType (shared::treeIds::Profile))
                continue;

            /* Existing names stay, so prompts that quote STUDIO A still match; an empty slot 7
               becomes SLOT 7. */
            if (valueOf (profile, "name").toString().isEmpty())
                setValue (profile, "name", "SLOT " + profile["index"].toString());

            setValue (profile, "profileValid", 1);
        }
    }

    /** The fixture's panel: bound to the fixture's "Profiles", its commands recorded, its quits counted. */
    struct BoundPanel
    {
        BoundPanel()
        {
            panel.setProfiles (profilesOf (device), device.device.getChildWithName ("CMDs"), device.service, commands.function());
            panel.quitApplication = [this] { ++quits; };
            panel.announce = [this] (const juce::String& text) { announced.add (text); };
            /* A size is needed for the layout, because tests compare the bounds of tiles and
               containers. */
            panel.setBounds (0, 0, 300, 600);
        }

        ProfileComponent& tile (int slot)
        {
            auto* found = panel.findTileOfSlot (slot);
            EXPECT_NE (found, nullptr) << "slot " << slot;
            return *found;
        }

        juce::var current() const     { return valueOf (profilesOf (device), "CurProfile"); }

        /* Declared before the panel, like the window state and the recorder, so that all three are
           destroyed after the panel that uses them. */
        FixtureDevice device = loadFixtureDevice();
        juce::ValueTree windowState { "MainWindow" };
        RecordedCommands commands;
        ProfilesPanel panel { windowState };
        int quits = 0;
        juce::StringArray announced;
    };

    /** The alert with this title, once it is up (null, with a failure, when it never comes). */
    using tavra::test::answer;
    using tavra::test::findButton;
    using tavra::test::waitForAlert;

    inline bool isButtonEnabled (shared::ui::AlertWindowManager& alerts, const juce::String& title, const juce::String& button)
    {
        auto* window = waitForAlert (alerts, title);
        auto* found = window != nullptr ? findButton (*window, button) : nullptr;
        /* A missing alert or button also gives false. */
        return found != nullptr && found->isEnabled();
    }
}

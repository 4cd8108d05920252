/*
 * Checks the tray menu by building it and reading its items back as texts, without ever showing
 * it. The lines come from three sources: the entries that devices add and remove, the refusals
 * found in the followed device tree, and the tree's list of devices that cannot be used. Tests
 * change one source, build the menu again and compare the whole list, so the order of the lines is
 * checked along with their wording. Choosing a line means calling the action stored in its item.
 */
#include "device_server/app/TrayMenu.h"

#include "shared/model/tree/TreeIds.h"

#include <gtest/gtest.h>

namespace
{
    /** A device's tray entry: a sub-menu titled with the device's name. */
    struct DeviceEntry : MenuItem
    {
        explicit DeviceEntry (juce::String n) : name (std::move (n)) {}

        void addItems (juce::PopupMenu& menu) override
        {
            // The sub-menu gets one rate because JUCE disables a sub-menu entry that has nothing
            // in it.
            juce::PopupMenu rates;
            rates.addItem ("48 kHz", [] {});
            menu.addSubMenu (name, rates);
        }

        juce::String name;
    };

    MenuItems makeEntries (const juce::String& name)
    {
        // The caller owns the entries. The tests hand the same list to addItems and removeItems,
        // so it has to stay alive for as long as the tray holds it.
        MenuItems items;
        items.push_back (std::make_unique<DeviceEntry> (name));
        return items;
    }

    /** The menu's items as texts, a separator as "-". */
    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        // The iterator stays on the top level, so a device shows up by its sub-menu's title and
        // "48 kHz" is never listed. next() has to be called before the first getItem().
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);

        return texts;
    }
}

TEST (TrayMenu, HoldsOpenAndQuitAroundTheEntriesOfTheDevicesPresentInOrderOfArrival)
{
    TrayMenu tray;
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "-", "Quit" }));

    auto first = makeEntries ("TAVRA");
    tray.addItems (first);
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "TAVRA", "-", "Quit" }));

    auto second = makeEntries ("Lumo");
    tray.addItems (second);
    // Adding the same list a second time must not show its entries twice.
    tray.addItems (second);
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "TAVRA", "Lumo", "-", "Quit" }));

    // The first device leaves: its entries go with it, even though the menu was built before.
    tray.removeItems (first);
    // This destroys the first device's entries, so the next build must no longer reach them.
    first.clear();
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "Lumo", "-", "Quit" }));
    // One entry is left after three calls of addItems and one of removeItems: the repeated add did
    // not count, and the first list is out.
    EXPECT_EQ (tray.getNumEntries(), 1u);
}

TEST (TrayMenu, OpenAndQuitRunTheirActions)
{
    TrayMenu tray;
    int opened = 0, quit = 0;
    // Both actions hold references to the counters, so the menu may only be used while these are
    // in scope.
    const auto menu = tray.build ([&] { ++opened; }, [&] { ++quit; });

    // Each item that has an action is run once. The separator has none and is skipped.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto& action = it.getItem().action)
            action();

    EXPECT_EQ (opened, 1);
    EXPECT_EQ (quit, 1);
}

namespace
{
    /** A "Devices" tree with two devices, followed by the tray menu. */
    struct RefusalsInTheTray : ::testing::Test
    {
        // The "param" node inside "State" is there so that a test can set a property on something
        // below a device that is not the device itself. The handles all refer to shared nodes, so
        // changing tavra or mini later also changes what the tray follows through devices.
        RefusalsInTheTray()
        {
            for (auto* device : { &tavra, &mini })
                devices.appendChild (*device, nullptr);

            juce::ValueTree state ("State");
            state.appendChild (juce::ValueTree ("param"), nullptr);
            tavra.appendChild (state, nullptr);
            tray.followDevices (devices);
        }

        static void refuse (juce::ValueTree& device, int run, const juce::String& text)
        {
            // The number goes in before the text, so a listener told of the new text already finds
            // the run it belongs to. The other way round, the new text would arrive under the old
            // number and look like an update of the previous run.
            device.setProperty (shared::treeIds::refusalNumber, run, nullptr);
            device.setProperty (shared::treeIds::refusal, text, nullptr);
        }

        /** Chooses the menu's line that reads so; false when there is none. */
        bool choose (const juce::String& text) const
        {
            // The menu is a local copy that outlives the call of the action, even when that action
            // changes what the tray would build next. A line without an action does not count as
            // one that can be chosen.
            const auto menu = tray.build ({}, {});

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                if (it.getItem().text == text && it.getItem().action != nullptr)
                {
                    it.getItem().action();
                    return true;
                }

            return false;
        }

        // The trees are declared before the tray, so the tray is destroyed first, while the nodes
        // it follows still exist.
        juce::ValueTree devices { "Devices" }, tavra { "Device", { { "name", "TAVRA" } } }, mini { "Device", { { "name", "TAVRAMini" } } };
        TrayMenu tray;
    };
}

TEST_F (RefusalsInTheTray, TheLatestRefusalIsALineUnderOpenThatItsRunUpdatesUntilTheUserChoosesIt)
{
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "-", "Quit" }));

    refuse (tavra, 1, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.");
    EXPECT_EQ (describe (tray.build ({}, {})),
               juce::StringArray ({ "Open", "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.", "-", "Quit" }));

    // Only the text changes and the number stays 1, so this is an update within the same run.
    tavra.setProperty (shared::treeIds::refusal, "The TAVRA refused the change of RefVol to -28 dB; it stays at -20 dB.", nullptr);
    EXPECT_EQ (tray.getRefusalLine(), "The TAVRA refused the change of RefVol to -28 dB; it stays at -20 dB.");

    // A parameter's property of the same name is no refusal; another device's refusal is the latest.
    tavra.getChild (0).getChild (0).setProperty (shared::treeIds::refusal, "not a refusal", nullptr);
    EXPECT_EQ (tray.getRefusalLine(), "The TAVRA refused the change of RefVol to -28 dB; it stays at -20 dB.");
    // The text has a line break, and the line expected below has a space in its place, so that it
    // stays one line in the menu.
    refuse (mini, 4, "The TAVRA Mini refused\nthe change of Vol to 3 dB; it stays at 0 dB.");
    EXPECT_EQ (tray.getRefusalLine(), "The TAVRA Mini refused the change of Vol to 3 dB; it stays at 0 dB.");

    // Chosen: the line is off for the rest of its run, and the next run puts it back.
    ASSERT_TRUE (choose ("The TAVRA Mini refused the change of Vol to 3 dB; it stays at 0 dB."));
    // Tavra's earlier refusal is still in its node, but it must not come back when the later one
    // is taken off.
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "-", "Quit" }));
    // The number is still 4, the run whose line was chosen, so the new text stays hidden. Run 5
    // below is shown again.
    mini.setProperty (shared::treeIds::refusal, "The TAVRA Mini refused the change of Vol to 4 dB; it stays at 0 dB.", nullptr);
    EXPECT_EQ (tray.getRefusalLine(), "");

    refuse (mini, 5, "The TAVRA Mini refused the change of Vol to 6 dB; it stays at 0 dB.");
    EXPECT_EQ (tray.getRefusalLine(), "The TAVRA Mini refused the change of Vol to 6 dB; it stays at 0 dB.");
}

TEST_F (RefusalsInTheTray, ARefusalLineGoesWithItsDeviceOrItsTextAndAnOldMenuTakesOffNoLaterLine)
{
    refuse (tavra, 1, "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.");
    // This device had no refusal, so its going must leave the other device's line alone.
    devices.removeChild (mini, nullptr);
    EXPECT_EQ (tray.getRefusalLine(), "The TAVRA refused the change of RefVol to -27 dB; it stays at -20 dB.") << "another device went";

    // The old menu keeps its actions from run 1. By the time they are called the tray shows run 2,
    // and choosing the outdated line must not take that one off.
    const auto oldMenu = tray.build ({}, {});
    refuse (tavra, 2, "The TAVRA refused the change of RefVol to -30 dB; it stays at -20 dB.");

    for (juce::PopupMenu::MenuItemIterator it (oldMenu); it.next();)
        if (it.getItem().text.startsWith ("The TAVRA refused"))
            it.getItem().action();

    EXPECT_EQ (tray.getRefusalLine(), "The TAVRA refused the change of RefVol to -30 dB; it stays at -20 dB.");

    // An empty text means that there is no refusal, though the property and its number are still
    // on the node.
    tavra.setProperty (shared::treeIds::refusal, "", nullptr);
    EXPECT_EQ (tray.getRefusalLine(), "") << "the server took the text away";

    refuse (tavra, 3, "The TAVRA refused the change of RefVol to -31 dB; it stays at -20 dB.");
    devices.removeChild (tavra, nullptr);
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "-", "Quit" }));
}

TEST (TrayMenu, ADevicePresentButInaccessibleHasAGreyedLineSayingWhatItNeedsUntilItsEntryGoes)
{
    juce::ValueTree devices (shared::treeIds::Devices);
    juce::ValueTree inaccessible (shared::treeIds::InaccessibleDevices);
    devices.appendChild (inaccessible, nullptr);

    TrayMenu tray;
    tray.followDevices (devices);
    auto entries = makeEntries ("Lumo");
    tray.addItems (entries);

    // The properties are set before the node is appended, so the tray learns of a complete device
    // and not of one without port or reason.
    const auto add = [&] (const juce::String& port, const juce::String& reason)
    {
        juce::ValueTree device (shared::treeIds::InaccessibleDevice);
        device.setProperty (shared::treeIds::port, port, nullptr);
        device.setProperty (shared::treeIds::reason, reason, nullptr);
        inaccessible.appendChild (device, nullptr);
    };

    add ("1-2", shared::treeIds::accessDeniedReason);
    add ("1-1.3", "the device is disconnected");

    // The dash is not ASCII, and JUCE expects a plain char literal to be ASCII only, hence the
    // explicit UTF-8 pointer.
    const auto noAccess = juce::String ("TAVRA at 1-2: no access ") + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) + " install the udev rule";
    juce::StringArray expected;

    // The lines for devices that cannot be used stand above the usable ones, although Lumo was
    // added first. Among themselves they keep the order of the tree: 1-2 comes before 1-1.3,
    // unsorted.
    for (const auto& line : { juce::String ("Open"), noAccess, juce::String ("TAVRA at 1-1.3: cannot be used (the device is disconnected)"),
                              juce::String ("Lumo"), juce::String ("-"), juce::String ("Quit") })
        expected.add (line);

    EXPECT_EQ (describe (tray.build ({}, {})), expected);

    const auto menu = tray.build ({}, {});

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text.startsWith ("TAVRA at"))
        {
            EXPECT_FALSE (it.getItem().isEnabled) << it.getItem().text;
        }

    // The rule applied: the server takes the entry off, and the line goes.
    inaccessible.removeAllChildren (nullptr);
    // The list node itself stays in the tree, only empty, and that is enough to remove the lines.
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "Lumo", "-", "Quit" }));
}

// The line names the model of the device the server cannot use, and gives the advice for why: with the udev
// rule installed, installing it again is no help.
TEST (TrayMenuInaccessibleLine, NamesTheModelAndTheAdviceThatApplies)
{
    const juce::String dash (juce::CharPointer_UTF8 (" \xe2\x80\x94 "));
    struct Case { const char* model; const char* reason; bool ruleInstalled; juce::String line; };
    // The last flag only changes the advice for "accessDenied". Another reason is quoted as it
    // stands, with no advice about the rule. An empty model is named TAVRA, as in the last case.
    const Case cases[] {
        { "TAVRA", "accessDenied", false, "TAVRA at 1-2: no access" + dash + "install the udev rule" },
        { "Lumo", "accessDenied", false, "Lumo at 1-2: no access" + dash + "install the udev rule" },
        { "TAVRA Mini", "accessDenied", true, "TAVRA Mini at 1-2: no access" + dash + "unplug and plug it again, or use the session at this computer's seat" },
        { "Lumo", "the device does not answer", true, "Lumo at 1-2: cannot be used (the device does not answer)" },
        { "", "accessDenied", false, "TAVRA at 1-2: no access" + dash + "install the udev rule" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TrayMenu::describeInaccessible ("1-2", c.reason, c.model, c.ruleInstalled), c.line) << c.model << " " << c.reason;
}

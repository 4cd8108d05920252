/*
 * Builds tray menu entries from parameter trees and reads them back from the juce::PopupMenu
 * without showing it. State goes both ways: addItems() takes the tick and the enabled state from
 * the tree, and an entry's action writes its value into the tree, where a ParameterModel reports
 * the change. A menu already built does not follow the tree, so a changed value is looked for in a
 * newly built one.
 */
#include "device_server/services/ParameterValueMenuItem.h"
#include "device_server/services/SubMenuItem.h"
#include "shared/model/values/ParameterModel.h"

#include <gtest/gtest.h>

namespace
{
    struct Entry
    {
        juce::String text;
        bool enabled, ticked;
    };

    std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;

        // The iterator does not enter submenus, so a submenu counts as one entry.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            entries.push_back ({ it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked });

        return entries;
    }

    // The menu must hold at least one item and outlive the returned reference, which points into
    // it.
    const juce::PopupMenu::Item& firstItem (const juce::PopupMenu& menu)
    {
        juce::PopupMenu::MenuItemIterator it (menu);
        it.next();
        return it.getItem();
    }

    /** "Set Sample Rate" as the main product builds it: one entry per rate, enabled while the clock
        source is internal (0).
    */
    std::unique_ptr<SubMenuItem> makeSampleRateMenu (juce::ValueTree sampleRate, juce::ValueTree clockSource)
    {
        // Copies of a ValueTree refer to the same node, so the entries and the captured clock
        // source see what the caller changes later.
        auto menu = std::make_unique<SubMenuItem> ("Set Sample Rate");

        for (auto [text, rate] : { std::pair { "96 kHz", 96000 }, std::pair { "44.1 kHz", 44100 }, std::pair { "48 kHz", 48000 } })
            menu->items.push_back (std::make_unique<ParameterValueMenuItem> (text, sampleRate, rate,
                                                                             [clockSource] { return (int) clockSource["value"] == 0; }));

        return menu;
    }
}

TEST (MenuItems, AParameterEntryIsTickedWhileTheParameterHoldsItsValueAndEnabledAsItsTestSays)
{
    // The entry value 0 in the fourth case is deliberate: a missing value turned into a number
    // would be 0 and wrongly tick the entry.
    const struct { juce::var stored, entryValue; bool enabled, ticked; } cases[] {
        { 48000, 48000, true, true },
        { 48000.0, 48000, true, true },     // compared as values, not as types
        { 44100, 48000, false, false },
        { juce::var(), 0, true, false },    // a parameter without a value ticks nothing
        { "48000", 48000, true, true },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree parameter ("param", { { "name", "SR" } });

        // A void case leaves the property out altogether.
        if (! c.stored.isVoid())
            parameter.setProperty ("value", c.stored, nullptr);

        ParameterValueMenuItem item ("48 kHz", parameter, c.entryValue, [enabled = c.enabled] { return enabled; });
        juce::PopupMenu menu;
        item.addItems (menu);

        const auto entries = entriesOf (menu);
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].text, "48 kHz");
        EXPECT_EQ (entries[0].enabled, c.enabled) << c.stored.toString();
        EXPECT_EQ (entries[0].ticked, c.ticked) << c.stored.toString();
    }
}

TEST (MenuItems, ASubMenuKeepsItsEntriesInTableOrderAndFollowsTheTreeEachTimeItIsBuilt)
{
    juce::ValueTree sampleRate ("param", { { "name", "SR" }, { "value", 48000 } });
    juce::ValueTree clockSource ("param", { { "name", "CurClkSrc" }, { "value", 0 } });
    auto menuItem = makeSampleRateMenu (sampleRate, clockSource);

    juce::PopupMenu tray;
    menuItem->addItems (tray);
    const auto& sub = firstItem (tray);
    EXPECT_EQ (sub.text, "Set Sample Rate");
    EXPECT_TRUE (sub.isEnabled);
    ASSERT_NE (sub.subMenu, nullptr);

    // With the rate at 48000 and the clock source at 0, all three entries are enabled and only the
    // last is ticked.
    auto entries = entriesOf (*sub.subMenu);
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].text, "96 kHz");
    EXPECT_EQ (entries[1].text, "44.1 kHz");
    EXPECT_EQ (entries[2].text, "48 kHz");
    EXPECT_TRUE (entries[2].ticked && entries[0].enabled);
    EXPECT_FALSE (entries[0].ticked || entries[1].ticked);

    // A client changes the rate and the clock source: the next menu shows it.
    sampleRate.setProperty ("value", 44100, nullptr);
    // Anything but 0 disables every entry, yet the tick still moves: 44.1 kHz ends up ticked and
    // disabled.
    clockSource.setProperty ("value", 2, nullptr);
    juce::PopupMenu again;
    menuItem->addItems (again);
    entries = entriesOf (*firstItem (again).subMenu);
    EXPECT_TRUE (entries[1].ticked);
    EXPECT_FALSE (entries[2].ticked);

    for (const auto& e : entries)
        EXPECT_FALSE (e.enabled) << e.text;
}

TEST (MenuItems, ChoosingAnEntryWritesTheParameterSoItsModelSendsItOnceAndNotAgainWhenUnchanged)
{
    auto vm = std::make_shared<shared::ValueModelService>();
    juce::ValueTree system ("System");
    shared::ParameterModel<int> rate (system, nullptr, "SR");
    // Stored silently and before the callback is set, so the list of sent values starts empty.
    rate.setValue (48000, shared::ParameterModelBase::silent);
    std::vector<int> sent;
    // The callback stands where the program would send the value to the device.
    rate.onValueChanged = [&sent] (int v) { sent.push_back (v); };

    // The entry gets the model's own node, so its write reaches the model as a change of the tree.
    ParameterValueMenuItem choose96 ("96 kHz", rate.param, 96000, [] { return true; });
    juce::PopupMenu menu;
    choose96.addItems (menu);
    ASSERT_TRUE (firstItem (menu).action != nullptr);

    // Calling the action does what a click on the entry would, and the value must be there when it
    // returns.
    firstItem (menu).action();
    EXPECT_EQ ((int) rate.param["value"], 96000);
    EXPECT_EQ (sent, std::vector<int> { 96000 });

    // The same entry again: the value does not change, so nothing goes to the device.
    firstItem (menu).action();
    // Setting a ValueTree property to the value it already has notifies no listener, so the list
    // still holds one 96000.
    EXPECT_EQ (sent, std::vector<int> { 96000 });
}

#include "device_server/app/TrayMenu.h"

#include <gtest/gtest.h>

namespace
{
    /** A device's tray entry: a sub-menu titled with the device's name. */
    struct DeviceEntry : MenuItem
    {
        explicit DeviceEntry (juce::String n) : name (std::move (n)) {}

        void addItems (juce::PopupMenu& menu) override
        {
            juce::PopupMenu rates;
            rates.addItem ("48 kHz", [] {});
            menu.addSubMenu (name, rates);
        }

        juce::String name;
    };

    MenuItems makeEntries (const juce::String& name)
    {
        MenuItems items;
        items.push_back (std::make_unique<DeviceEntry> (name));
        return items;
    }

    /** The menu's items as texts, a separator as "-". */
    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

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
    tray.addItems (second);
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "TAVRA", "Lumo", "-", "Quit" }));

    // The first device leaves: its entries go with it, even though the menu was built before.
    tray.removeItems (first);
    first.clear();
    EXPECT_EQ (describe (tray.build ({}, {})), juce::StringArray ({ "Open", "Lumo", "-", "Quit" }));
    EXPECT_EQ (tray.getNumEntries(), 1u);
}

TEST (TrayMenu, OpenAndQuitRunTheirActions)
{
    TrayMenu tray;
    int opened = 0, quit = 0;
    const auto menu = tray.build ([&] { ++opened; }, [&] { ++quit; });

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto& action = it.getItem().action)
            action();

    EXPECT_EQ (opened, 1);
    EXPECT_EQ (quit, 1);
}

#include "device_server/app/TrayMenu.h"

#include <algorithm>

void TrayMenu::addItems (const MenuItems& items)
{
    for (const auto& item : items)
        if (item != nullptr && std::find (entries.begin(), entries.end(), item.get()) == entries.end())
            entries.push_back (item.get());
}

void TrayMenu::removeItems (const MenuItems& items)
{
    for (const auto& item : items)
        std::erase (entries, item.get());
}

juce::PopupMenu TrayMenu::build (std::function<void()> onOpen, std::function<void()> onQuit) const
{
    juce::PopupMenu menu;
    menu.addItem (openText, true, false, std::move (onOpen));

    for (auto* entry : entries)
        entry->addItems (menu);

    menu.addSeparator();
    menu.addItem (quitText, true, false, std::move (onQuit));
    return menu;
}

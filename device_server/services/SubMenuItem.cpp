/*
 * Builds a titled sub-menu by letting each non-null entry add itself to it.
 */
#include "device_server/services/SubMenuItem.h"

void SubMenuItem::addItems (juce::PopupMenu& menu)
{
    juce::PopupMenu subMenu;

    for (auto& item : items)
        if (item != nullptr)
            item->addItems (subMenu);

    menu.addSubMenu (title, subMenu, true);
}

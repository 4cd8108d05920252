#pragma once

#include "device_server/services/MenuItem.h"

/** A sub-menu of the tray menu: its entries in display order, under a title. */
struct SubMenuItem : public MenuItem
{
    explicit SubMenuItem (const juce::String& subMenuTitle) : title (subMenuTitle) {}

    /** Adds an enabled sub-menu holding every entry, in order. */
    void addItems (juce::PopupMenu& menu) override;

    juce::String title;
    MenuItems items;
};

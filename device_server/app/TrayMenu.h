#pragma once

#include "device_server/services/MenuItem.h"

#include <functional>
#include <vector>

/** The device server's tray menu: "Open", the entries the connected devices contribute, in order of
    arrival, a separator and "Quit". A device's entries leave with the device, so the menu never
    offers a device that is gone. Message thread only.
*/
class TrayMenu
{
public:
    static constexpr const char* openText = "Open";
    static constexpr const char* quitText = "Quit";

    /** Lists the entries (not owned; their owner removes them before they go). */
    void addItems (const MenuItems& items);
    void removeItems (const MenuItems& items);

    size_t getNumEntries() const noexcept     { return entries.size(); }

    /** The menu as the tray shows it now, with the two actions. */
    juce::PopupMenu build (std::function<void()> onOpen, std::function<void()> onQuit) const;

private:
    std::vector<MenuItem*> entries;
};

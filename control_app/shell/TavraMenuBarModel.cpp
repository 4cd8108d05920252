/*
 * Builds the menu bar from a fixed table of menu names and command IDs. getMenuBarNames lists the
 * table's names; getMenuForIndex finds the entry by name, adds its commands and lets
 * addWindowItems append more. Until a command manager is set, the table's commands are left out.
 */
#include "control_app/shell/TavraMenuBarModel.h"

#include "control_app/shell/ApplicationCommandIds.h"

#include <initializer_list>

namespace
{
    struct MenuCommands
    {
        const char* name;
        // Refers to an array it does not own. That array lasts because menus is initialised in
        // place at namespace scope; a list assigned later would dangle.
        std::initializer_list<juce::CommandID> commands;
    };

    using namespace ApplicationCommandIds;

    // Menus in menu-bar order; "Navigation" has only what the windows add.
    const MenuCommands menus[] {
        { "File",       { importSoundIdProfile, importProfile, exportProfile, exitApplication } },
        { "Window",     { showMeteringWindow, showMixerWindow, showEqWindow } },
        { "Navigation", {} },
        { "Help",       { showAboutBox, installStreamDeckPlugin, checkForFirmwareUpdate } }
    };
}

TavraMenuBarModel::TavraMenuBarModel() = default;

TavraMenuBarModel::~TavraMenuBarModel() = default;

void TavraMenuBarModel::setCommandManager (juce::ApplicationCommandManager* manager) noexcept
{
    commandManager = manager;
}

juce::StringArray TavraMenuBarModel::getMenuBarNames()
{
    juce::StringArray names;

    for (auto& menu : menus)
        names.add (menu.name);

    return names;
}

juce::PopupMenu TavraMenuBarModel::getMenuForIndex (int, const juce::String& menuName)
{
    juce::PopupMenu menu;

    for (auto& entry : menus)
        if (menuName == entry.name && commandManager != nullptr)
            for (auto id : entry.commands)
                menu.addCommandItem (commandManager, id);

    if (addWindowItems)
        addWindowItems (menuName, menu);

    return menu;
}

void TavraMenuBarModel::menuItemSelected (int, int)
{
}

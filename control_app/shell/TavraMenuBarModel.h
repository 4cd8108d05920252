#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The menu bar every window of the control program shows: the same menus built from the application's
    commands, with each window's own items added through addWindowItems. Selecting an item is left to
    the command manager. The owner makes the model watch the command manager (so names, keys and
    enabled states stay current) and stops that before the model goes.

    @code
    menuModel.setCommandManager (commandManager);
    menuModel.setApplicationCommandManagerToWatch (commandManager);
    menuModel.addWindowItems = [this] (auto& name, auto& menu) { addMenuItems (name, menu); };
    @endcode
*/
class TavraMenuBarModel : public juce::MenuBarModel
{
public:
    TavraMenuBarModel();
    ~TavraMenuBarModel() override;

    /** The application's command manager, which owns the commands' names and keys. Not owned. */
    void setCommandManager (juce::ApplicationCommandManager* manager) noexcept;

    /** "File", "Window", "Navigation", "Help". */
    juce::StringArray getMenuBarNames() override;

    /** The menu of that name (the index is not used); a name of no menu gives only the window's items. */
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;

    void menuItemSelected (int menuItemId, int topLevelMenuIndex) override;

    /** The window's own items for a menu, added after the application's. */
    std::function<void (const juce::String& menuName, juce::PopupMenu& menu)> addWindowItems;

private:
    juce::ApplicationCommandManager* commandManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavraMenuBarModel)
};

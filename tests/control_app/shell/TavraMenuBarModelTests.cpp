#include "control_app/shell/TavraMenuBarModel.h"

#include "control_app/shell/ApplicationCommandIds.h"

#include <gtest/gtest.h>

namespace
{
    /** Registers the thirteen application commands, named by id, as the window manager and panels do. */
    struct AllCommands : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& c) override
        {
            for (juce::CommandID id = 1; id <= 13; ++id)
                c.add (id);
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            // The name is made from the id, so 8 becomes "Command 8". A menu text in that form
            // proves that it was taken from the registration.
            info.setInfo ("Command " + juce::String (id), {}, "Gui", 0);
        }

        bool perform (const InvocationInfo&) override { return true; }
    };

    // Walks the top level only, without entering sub-menus. A separator would appear as id 0, so
    // the expected lists also say that there is none.
    std::vector<int> idsOf (const juce::PopupMenu& menu)
    {
        std::vector<int> ids;

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            ids.push_back (item.getItem().itemID);

        return ids;
    }

    class MenuBar : public testing::Test
    {
    protected:
        MenuBar()
        {
            // Has to happen before a menu is built: a popup menu adds no item for a command that
            // its manager does not know.
            commands.registerAllCommandsForTarget (&target);
            commands.setFirstCommandTarget (&target);
            model.setCommandManager (&commands);
        }

        ~MenuBar() override
        {
            // The manager holds a plain pointer to the target, so it is withdrawn before the
            // members are destroyed.
            commands.setFirstCommandTarget (nullptr);
        }

        juce::PopupMenu menu (const juce::String& name)
        {
            return model.getMenuForIndex (model.getMenuBarNames().indexOf (name), name);
        }

        // Declared first and so destroyed last: the manager refers to the target, and the model to
        // the manager.
        AllCommands target;
        juce::ApplicationCommandManager commands;
        TavraMenuBarModel model;
    };
}

TEST_F (MenuBar, NamesFileWindowNavigationAndHelpInThatOrder)
{
    EXPECT_EQ (model.getMenuBarNames(), juce::StringArray ({ "File", "Window", "Navigation", "Help" }));
}

TEST_F (MenuBar, ListsTheApplicationCommandsOfEachMenuInOrder)
{
    EXPECT_EQ (idsOf (menu ("File")), (std::vector<int> { 8, 9, 10, 13 }));
    EXPECT_EQ (idsOf (menu ("Window")), (std::vector<int> { 1, 2, 4 }));
    EXPECT_EQ (idsOf (menu ("Navigation")), std::vector<int> {});
    EXPECT_EQ (idsOf (menu ("Help")), (std::vector<int> { 3, 11, 12 }));
}

TEST_F (MenuBar, ShowsEachCommandWithItsRegisteredNameAndAsACommandOfTheManager)
{
    const auto file = menu ("File");
    // Without this check an empty menu would pass, since the loop below would never run.
    ASSERT_EQ (idsOf (file).size(), 4u);

    for (juce::PopupMenu::MenuItemIterator item (file); item.next();)
    {
        EXPECT_EQ (item.getItem().text, "Command " + juce::String (item.getItem().itemID));
        EXPECT_EQ (item.getItem().commandManager, &commands);
        EXPECT_EQ (item.getItem().image, nullptr);
    }
}

TEST_F (MenuBar, AddsTheWindowsOwnItemsAfterTheApplicationsWhateverTheMenu)
{
    // As the main window does: the EQ band navigation in "Navigation" only.
    model.addWindowItems = [this] (const juce::String& name, juce::PopupMenu& m)
    {
        if (name == "Navigation")
        {
            m.addCommandItem (&commands, ApplicationCommandIds::nextEqBand);
            m.addCommandItem (&commands, ApplicationCommandIds::previousEqBand);
        }
    };

    EXPECT_EQ (idsOf (menu ("Navigation")), (std::vector<int> { 5, 6 }));
    EXPECT_EQ (idsOf (menu ("File")), (std::vector<int> { 8, 9, 10, 13 }));
    // Index 0 belongs to "File", yet the list is empty: the name chooses the application's
    // commands, not the index.
    EXPECT_EQ (idsOf (model.getMenuForIndex (0, "Edit")), std::vector<int> {});

    // Replaces the first callback and ignores the name, so command 7 follows the application's
    // items in "File", after 13, and stands alone in a menu that has none.
    model.addWindowItems = [this] (const juce::String& name, juce::PopupMenu& m) { m.addCommandItem (&commands, 7); };
    EXPECT_EQ (idsOf (menu ("File")), (std::vector<int> { 8, 9, 10, 13, 7 }));
    EXPECT_EQ (idsOf (model.getMenuForIndex (0, "Edit")), std::vector<int> { 7 });
}

TEST_F (MenuBar, BuildsOnlyTheWindowsItemsWithoutACommandManager)
{
    // No command manager is set here, so "File" loses its application commands, while the window's
    // callback still runs.
    TavraMenuBarModel alone;
    alone.addWindowItems = [] (const juce::String&, juce::PopupMenu& m) { m.addItem (100, "own"); };

    EXPECT_EQ (idsOf (alone.getMenuForIndex (0, "File")), std::vector<int> { 100 });
}

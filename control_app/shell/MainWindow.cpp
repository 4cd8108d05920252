/*
 * Puts the main component under a menu bar and ties both to the command manager. The constructor
 * builds the content first, then registers the window as a command target and installs the menu;
 * the destructor undoes the menu and content links before the members go. Device changes pass
 * straight through to the main component, and the menu model calls back into addMenuItems for the
 * window's own entries.
 */
#include "MainWindow.h"

#include "control_app/shell/ApplicationCommandIds.h"

namespace UI
{
    MainWindow::MainWindow (const juce::String& title, shared::NetworkDeviceClient& deviceClient,
                            maronel::network::NetworkController& controller, shared::MeterClient& meterClient,
                            juce::ValueTree state, std::function<void()> onClose, juce::ApplicationCommandManager* commandManager)
        // The menu bar sits above the content, so the window keeps the content's minimum below it.
        : TeskWindow (title, minimumContentWidth, minimumContentHeight + menuBarHeight, state, std::move (onClose), commandManager)
    {
        content = std::make_unique<MainComponent> (deviceClient, controller, meterClient, state, this);

        // The menu bar is the window's own; the main component counts it in its proportions.
        content->setMenuBarHeightAbove (menuBarHeight);
        // The window holds only a plain pointer to the content, which the unique_ptr member owns.
        setContentNonOwned (content.get(), false);

        if (commandManager != nullptr)
        {
            commandManager->registerAllCommandsForTarget (this);
            menuModel.setCommandManager (commandManager);
            menuModel.setApplicationCommandManagerToWatch (commandManager);
        }

        menuModel.addWindowItems = [this] (const juce::String& menuName, juce::PopupMenu& menu) { addMenuItems (menuName, menu); };
        setMenuBar (&menuModel, menuBarHeight);
    }

    MainWindow::~MainWindow()
    {
        // The menu bar lets go of the model before the model is destroyed, and the window drops
        // its content pointer before reset deletes the component.
        setMenuBar (nullptr);
        menuModel.setApplicationCommandManagerToWatch (nullptr);
        clearContentComponent();
        content.reset();
    }

    void MainWindow::setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service)
    {
        content->setDevice (device, std::move (service));
    }

    void MainWindow::addMenuItems (const juce::String& menuName, juce::PopupMenu& menu)
    {
        if (auto* commandManager = getCommandManager(); commandManager != nullptr && menuName == "Navigation")
        {
            menu.addCommandItem (commandManager, ApplicationCommandIds::nextEqBand);
            menu.addCommandItem (commandManager, ApplicationCommandIds::previousEqBand);
        }
    }
}

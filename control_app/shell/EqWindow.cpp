/*
 * Hosts an EqPanel in a window of its own and ties it to the window's state, menu and commands.
 * Output choices made in the panel are written to the window's state, while setDevice passes the
 * device down to the panel. The panel sits in a group that this window owns, and its menu bar, if
 * it has one, shows the window's menu model. The destructor undoes these links in a fixed order.
 */
#include "control_app/shell/EqWindow.h"

#include "control_app/shell/ApplicationCommandIds.h"

const juce::Identifier EqWindow::outputSelectedId { "OutputSelected" };
const juce::Identifier EqWindow::outputGroupSelectedId { "OutputGroupSelected" };

EqWindow::EqWindow (juce::ValueTree stateNode, juce::ApplicationCommandManager* commandManager, std::function<void()> onClose)
    : UI::TeskWindow ("EQ", minimumWidth, minimumHeight, std::move (stateNode), std::move (onClose), commandManager),
      group (std::make_unique<GroupComponentWithContent> ("EqWinGroupPanel"))
{
    auto content = std::make_unique<EqPanel> (true, false,
                                              EqPanel::CommandHost { commandManager,
                                                                     [this] (juce::CommandID id, juce::ApplicationCommandTarget* target)
                                                                     { setCommandTarget (id, target); } },
                                              true);
    // Taken before the move below; the pointer stays usable as long as the group holds the panel.
    panel = content.get();
    panel->onOutputChanged = [this] (int outputIndex, int groupId)
    {
        setStateProperty (outputSelectedId, outputIndex);
        setStateProperty (outputGroupSelectedId, groupId);
    };

    group->setContent (std::move (content));
    // The group member remains the owner, so the window must let go of it before it is deleted.
    setContentNonOwned (group.get(), false);

    menuModel.addWindowItems = [this] (const juce::String& menuName, juce::PopupMenu& menu) { addMenuItems (menuName, menu); };

    if (commandManager != nullptr)
    {
        // The menu items need the commands known to the manager, whichever window registered them first.
        commandManager->registerAllCommandsForTarget (this);
        menuModel.setCommandManager (commandManager);
        menuModel.setApplicationCommandManagerToWatch (commandManager);
    }

    if (auto* bar = panel->getMenuBarComponent())
        bar->setModel (&menuModel);
}

EqWindow::~EqWindow()
{
    // The bar keeps a plain pointer to the model, and the model is a member that dies with this
    // window.
    if (auto* bar = panel->getMenuBarComponent())
        bar->setModel (nullptr);

    menuModel.setApplicationCommandManagerToWatch (nullptr);
    // Detaches the group without deleting it, so the reset below leaves no dangling content
    // pointer.
    clearContentComponent();

    // The panel takes its command routes back from this window, so it goes while the window is whole.
    group.reset();
}

void EqWindow::setDevice (const juce::ValueTree& deviceState, const juce::ValueTree& outputZero, int outputIndex,
                          shared::ValueModelServicePtr service)
{
    panel->setDevice (deviceState, outputZero, outputIndex, std::move (service), nullptr);
}

void EqWindow::addMenuItems (const juce::String& menuName, juce::PopupMenu& menu)
{
    // Without a command manager, or for a menu of another name, nothing is added.
    if (auto* commandManager = getCommandManager(); commandManager != nullptr && menuName == "Navigation")
    {
        menu.addCommandItem (commandManager, ApplicationCommandIds::nextEqBand);
        menu.addCommandItem (commandManager, ApplicationCommandIds::previousEqBand);
    }
}

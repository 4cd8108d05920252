#include "MainWindow.h"

namespace UI
{
    MainWindow::MainWindow (const juce::String& title, juce::ValueTree state, std::function<void()> onClose,
                            juce::ApplicationCommandManager* commandManager)
        : TeskWindow (title, minimumContentWidth, minimumContentHeight, std::move (state), std::move (onClose), commandManager),
          content (std::make_unique<MainWindowContent> (commandManager))
    {
        setContentNonOwned (content.get(), false);

        if (commandManager != nullptr)
            commandManager->registerAllCommandsForTarget (this);
    }

    MainWindow::~MainWindow()
    {
        clearContentComponent();
        content.reset();
    }

    void MainWindow::setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service)
    {
        content->setDevice (device, std::move (service));
    }
}

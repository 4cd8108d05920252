#include "firmware_updater/window/GuiAppApplication.h"

#include "firmware_updater/window/LumoLookAndFeel.h"

void GuiAppApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), std::make_unique<MainComponent>(), [] { quit(); });
}

void GuiAppApplication::shutdown()
{
    mainWindow = nullptr;
}

void GuiAppApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->requestQuit();
    else
        quit();
}

namespace
{
    juce::Colour windowBackground()
    {
        // The window takes the colour of the look-and-feel its content makes the default.
        return LumoLookAndFeel::getInstance()->findColour (juce::ResizableWindow::backgroundColourId);
    }
}

GuiAppApplication::MainWindow::MainWindow (const juce::String& name, std::unique_ptr<MainComponent> content,
                                           std::function<void()> quitToUse)
    : DocumentWindow (name, windowBackground(), DocumentWindow::allButtons),
      quit (std::move (quitToUse))
{
    juce::ignoreUnused (name);
    setName ("Maronel Firmware Upgrade");
    setUsingNativeTitleBar (true);
    mainComponent = content.get();
    setContentOwned (content.release(), true);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, 16384, 16384);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void GuiAppApplication::MainWindow::closeButtonPressed()
{
    requestQuit();
}

void GuiAppApplication::MainWindow::requestQuit()
{
    if (! mainComponent->isWriting())
    {
        quit();
        return;
    }

    if (asking)
        return;

    asking = true;
    juce::WeakReference<MainWindow> self (this);
    auto* alert = new juce::AlertWindow ("Upgrade in progress",
                                         "The firmware is being written to the device. Quitting now can leave "
                                         "the device without working firmware. Quit anyway?",
                                         juce::MessageBoxIconType::WarningIcon, mainComponent);
    // Return and Escape keep upgrading: only a click on "Quit" quits.
    alert->addButton ("Keep upgrading", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    alert->addButton ("Quit", 1);

    alert->enterModalState (true, juce::ModalCallbackFunction::create ([self] (int button)
    {
        if (auto* window = self.get())
        {
            window->asking = false;

            if (button == 1)
                window->quit();
        }
    }), true);
}

#include "firmware_updater/window/GuiAppApplication.h"

#include "firmware_updater/window/LumoLookAndFeel.h"
#include "platform/DeviceServerStarter.h"

#include <unistd.h>

void GuiAppApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), std::make_unique<MainComponent>(), [] { quit(); });

    // A logout's SIGTERM closes the updater as its window's close does (asking first while a write runs), so
    // that it ends through shutdown.
    terminationSignals = std::make_unique<tavra::platform::TerminationSignals> ([this] (int) { systemRequestedQuit(); });
}

void GuiAppApplication::shutdown()
{
    // A device server that started while the updater ran ended at once: with a device still plugged in, the
    // updater starts it again on its way out, as the driver's service does on Windows.
    terminationSignals.reset();
    const bool devicePlugged = mainWindow != nullptr && ! mainWindow->getMainComponent().getBackends().getAllDevices().empty();
    mainWindow = nullptr;

    if (devicePlugged)
    {
        const auto server = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("MaronelDeviceManager");

        // Once this process is gone: a server that finds the updater running ends at once.
        if (server.existsAsFile())
        {
            juce::Logger::writeToLog ("Starting the device server for the devices plugged in, once the updater has ended");
            tavra::platform::DeviceServerStarter::start (server, (int) ::getpid());
        }
    }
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

#pragma once

#include "control_app/shell/MainComponent.h"
#include "control_app/shell/TavraMenuBarModel.h"
#include "control_app/shell/TeskWindow.h"

namespace UI
{
    /** The program's main window: its menu bar over the main component, without a header.

        @code
        auto window = std::make_unique<UI::MainWindow> ("TAVRA Control", deviceClient, controller, meterClient, stateNode,
                                                        [this] { systemRequestedQuit(); }, &commandManager);
        window->getMainContent().setThemeToggleCallback ([this] { toggleTheme(); });
        window->setDevice (device, valueModels);
        @endcode
    */
    class MainWindow : public TeskWindow
    {
    public:
        static constexpr int minimumContentWidth = 1200;
        static constexpr int minimumContentHeight = 830;
        static constexpr int menuBarHeight = 23;

        MainWindow (const juce::String& title, shared::NetworkDeviceClient& deviceClient,
                    maronel::network::NetworkController& controller, shared::MeterClient& meterClient,
                    juce::ValueTree state, std::function<void()> onClose, juce::ApplicationCommandManager* commandManager);
        ~MainWindow() override;

        /** Binds the window to the device, or clears it when the tree is invalid. */
        void setDevice (const juce::ValueTree& device, shared::ValueModelServicePtr service);

        /** "Navigation" gets the EQ band steps. */
        void addMenuItems (const juce::String& menuName, juce::PopupMenu& menu) override;

        MainComponent& getMainContent() noexcept        { return *content; }
        TavraMenuBarModel& getMenuModel() noexcept      { return menuModel; }

    private:
        TavraMenuBarModel menuModel;

        // Owned here rather than by the content slot, so it goes before the rest of the window.
        std::unique_ptr<MainComponent> content;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };
}

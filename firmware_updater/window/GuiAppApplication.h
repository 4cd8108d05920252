#pragma once

#include "firmware_updater/window/MainComponent.h"
#include "platform/TerminationSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The firmware updater's application: one window; several instances may run side by side. */
class GuiAppApplication : public juce::JUCEApplication
{
public:
    static constexpr const char* applicationName = "MaronelDFU";
    static constexpr const char* applicationVersion = "1.0.6";

    const juce::String getApplicationName() override       { return applicationName; }
    const juce::String getApplicationVersion() override    { return applicationVersion; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

    /** The updater's window: its content, a minimum size, and a close that never abandons a write unasked. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        static constexpr int minimumWidth = 850, minimumHeight = 300;

        /** `quit` is what a confirmed close does. */
        MainWindow (const juce::String& name, std::unique_ptr<MainComponent> content, std::function<void()> quit);

        void closeButtonPressed() override;

        /** Quits at once when nothing is being written; while a write runs, only after the user confirms. */
        void requestQuit();

        MainComponent& getMainComponent() { return *mainComponent; }

    private:
        MainComponent* mainComponent = nullptr;
        std::function<void()> quit;
        bool asking = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MainWindow)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<tavra::platform::TerminationSignals> terminationSignals;
};
